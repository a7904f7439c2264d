/*
 * Finds this process's systemd-logind session over D-Bus and follows its Active property.
 * currentSession() resolves the session's object path, by process id and else by XDG_SESSION_ID,
 * then reads Active and Id. startWatching() keeps that record in watched_, subscribes to
 * PropertiesChanged and reads Active again; applyActive() turns each real change into one of the
 * two signals. Every call goes through bus(), which opens a named private connection when
 * QUOR_LOGIND_BUS gives an address, and the destructor closes it.
 */
#include "platform/appkit/ConsoleSession.h"

#include "platform/foundation/Logger.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include <atomic>

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kManagerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
// logind answers at once; a hung bus must not hold up the start for long.
constexpr int kCallTimeoutMs = 3000;

// Shared by all instances so each gets its own connection name (quor-logind-1, quor-logind-2,
// ...), even when created on different threads.
std::atomic<int> connectionCounter{0};

QVariant unwrap(const QVariant& value) {
    // Property values arrive wrapped in a D-Bus variant; only a value that really is one is
    // opened, anything else passes through unchanged.
    if (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>()) {
        return value.value<QDBusVariant>().variant();
    }
    return value;
}

} // namespace

ConsoleSession::ConsoleSession(QObject* parent) : QObject(parent) {}

ConsoleSession::~ConsoleSession() {
    // Only a private connection was given a name; the system bus is never named here and is left
    // alone.
    if (!connectionName_.isEmpty()) {
        QDBusConnection::disconnectFromBus(connectionName_);
    }
}

QString ConsoleSession::busAddress() {
    return qEnvironmentVariable("QUOR_LOGIND_BUS");
}

QDBusConnection ConsoleSession::bus() {
    const QString address = busAddress();
    if (address.isEmpty()) {
        return QDBusConnection::systemBus();
    }
    // The name is made once per object, so later calls reuse the same connection instead of
    // opening another.
    if (connectionName_.isEmpty()) {
        connectionName_ = QStringLiteral("quor-logind-%1").arg(++connectionCounter);
    }
    return QDBusConnection::connectToBus(address, connectionName_);
}

std::optional<ConsoleSession::Session> ConsoleSession::currentSession() {
    QDBusConnection connection = bus();
    if (!connection.isConnected()) {
        Logger::log(QStringLiteral("ConsoleSession: no bus to ask the login manager on"));
        return std::nullopt;
    }
    QString objectPath;
    QDBusMessage byPid = QDBusMessage::createMethodCall(kService, kManagerPath, kManagerInterface,
                                                        QStringLiteral("GetSessionByPID"));
    // logind takes the process id as a 32-bit unsigned value.
    byPid << static_cast<uint>(QCoreApplication::applicationPid());
    QDBusMessage reply = connection.call(byPid, QDBus::Block, kCallTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
        objectPath = reply.arguments().constFirst().value<QDBusObjectPath>().path();
    }
    const QString sessionId = qEnvironmentVariable("XDG_SESSION_ID");
    if (objectPath.isEmpty() && !sessionId.isEmpty()) {
        // A process started outside the session's own scope (by a user service, for one) still
        // carries the id of the session it belongs to.
        QDBusMessage byId = QDBusMessage::createMethodCall(
            kService, kManagerPath, kManagerInterface, QStringLiteral("GetSession"));
        byId << sessionId;
        reply = connection.call(byId, QDBus::Block, kCallTimeoutMs);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            objectPath = reply.arguments().constFirst().value<QDBusObjectPath>().path();
        }
    }
    if (objectPath.isEmpty()) {
        // The error shown is that of the last call made: the look-up by id if it ran, else the one
        // by process id.
        Logger::log(QStringLiteral("ConsoleSession: the login manager knows no session of this "
                                   "process: %1")
                        .arg(reply.errorMessage()));
        return std::nullopt;
    }
    // A path whose Active cannot be read yields no record at all, which isOnConsole counts as on
    // the console.
    const std::optional<bool> active = readActive(objectPath);
    if (!active) {
        return std::nullopt;
    }
    Session session;
    session.objectPath = objectPath;
    session.active = *active;
    QDBusMessage idCall = QDBusMessage::createMethodCall(kService, objectPath, kPropertiesInterface,
                                                         QStringLiteral("Get"));
    idCall << kSessionInterface << QStringLiteral("Id");
    const QDBusMessage idReply = connection.call(idCall, QDBus::Block, kCallTimeoutMs);
    if (idReply.type() == QDBusMessage::ReplyMessage && !idReply.arguments().isEmpty()) {
        // A missing Id leaves the id empty; the record is still returned.
        session.id = unwrap(idReply.arguments().constFirst()).toString();
    }
    return session;
}

std::optional<bool> ConsoleSession::readActive(const QString& objectPath) {
    QDBusMessage call = QDBusMessage::createMethodCall(kService, objectPath, kPropertiesInterface,
                                                       QStringLiteral("Get"));
    call << kSessionInterface << QStringLiteral("Active");
    const QDBusMessage reply = bus().call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        Logger::log(QStringLiteral("ConsoleSession: cannot read the session's state: %1")
                        .arg(reply.errorMessage()));
        return std::nullopt;
    }
    return unwrap(reply.arguments().constFirst()).toBool();
}

bool ConsoleSession::isOnConsole(const std::optional<Session>& session) {
    // Only a record that says inactive returns false; no record means no logind or no session and
    // counts as on the console.
    return !session || session->active;
}

bool ConsoleSession::startWatching() {
    // A second call neither asks again nor subscribes twice.
    if (watched_) {
        return true;
    }
    std::optional<Session> session = currentSession();
    if (!session) {
        return false;
    }
    if (!bus().connect(kService, session->objectPath, kPropertiesInterface,
                       QStringLiteral("PropertiesChanged"), this,
                       SLOT(propertiesChanged(QString, QVariantMap, QStringList)))) {
        Logger::log(QStringLiteral("ConsoleSession: cannot follow the session's state"));
        return false;
    }
    // Set before the re-read so applyActive has a state to compare: a session read as active that
    // switched away meanwhile reads false here and emits sessionDidResignActive.
    watched_ = session;
    // The state may have changed between the question and the subscription.
    if (const std::optional<bool> active = readActive(session->objectPath)) {
        applyActive(*active);
    }
    return true;
}

void ConsoleSession::propertiesChanged(const QString& interfaceName, const QVariantMap& changed,
                                       const QStringList& invalidated) {
    // Changes of other interfaces on the same object are ignored.
    if (!watched_ || interfaceName != kSessionInterface) {
        return;
    }
    if (changed.contains(QStringLiteral("Active"))) {
        applyActive(unwrap(changed.value(QStringLiteral("Active"))).toBool());
    } else if (invalidated.contains(QStringLiteral("Active"))) {
        if (const std::optional<bool> active = readActive(watched_->objectPath)) {
            applyActive(*active);
        }
    }
}

void ConsoleSession::applyActive(bool active) {
    // A repeated value emits nothing, so two notices of the same state give at most one signal.
    if (!watched_ || watched_->active == active) {
        return;
    }
    watched_->active = active;
    if (active) {
        emit sessionDidBecomeActive();
    } else {
        emit sessionDidResignActive();
    }
}
