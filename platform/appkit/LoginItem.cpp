/*
 * Manages the client's open-at-login switch as a desktop entry file, and talks to the session bus
 * for the login helper. setEnabled builds the entry text with autostartEntry, whose Exec line
 * passes the executable path through execArgument, and writes it at autostartEntryPath; isEnabled
 * reads that same file back. runningApplications and postTerminateHelper both get their connection
 * from sessionBus, so setting QUOR_SESSION_BUS moves both to another bus.
 */
#include "platform/appkit/LoginItem.h"

#include "platform/foundation/Folders.h"
#include "platform/foundation/Logger.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

const QString kEntryName = QStringLiteral("quor-duzidudi.desktop");
const QString kBusName = QStringLiteral("quor-login-item");

// One argument of the Exec key: quoted, with the characters the quoting reserves escaped, and
// then escaped once more as a desktop-entry string value; "%" starts a field code, so it is
// doubled.
QString execArgument(const QString& argument) {
    QString quoted;
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\')) {
            quoted += QLatin1Char('\\');
        }
        quoted += c;
    }
    quoted = QLatin1Char('"') + quoted + QLatin1Char('"');
    // Quoting happens in two passes. The first pass escapes the reserved characters and adds the
    // quotes; this line then doubles every backslash in the whole result. For example, /opt/a$b
    // becomes "/opt/a\$b" after quoting and "/opt/a\\$b" in the file. A percent sign is doubled
    // last, so 50% becomes 50%%.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return quoted;
}

// Without QUOR_SESSION_BUS this returns the shared session-bus connection. With it, a connection
// named after the address is opened, or reused if one with that name already exists. The
// connection may fail, so callers check isConnected.
QDBusConnection sessionBus() {
    const QString address = qEnvironmentVariable("QUOR_SESSION_BUS");
    if (address.isEmpty()) {
        return QDBusConnection::sessionBus();
    }
    // One connection per address, so a later address never reuses an earlier connection.
    return QDBusConnection::connectToBus(address, kBusName + QLatin1Char('-') + address);
}

} // namespace

QString LoginItem::autostartEntryPath() {
    return Folders::autostart() + QLatin1Char('/') + kEntryName;
}

// Only the Exec line depends on input. X-GNOME-Autostart-enabled=true is written so that
// isEnabled, which treats the false form as off, reads a fresh entry as on.
QString LoginItem::autostartEntry(const QString& executable) {
    QString text;
    text += QStringLiteral("[Desktop Entry]\n");
    text += QStringLiteral("Type=Application\n");
    text += QStringLiteral("Name=Quor\n");
    text += QStringLiteral("Comment=Quor print client\n");
    text += QStringLiteral("Exec=%1\n").arg(execArgument(executable));
    text += QStringLiteral("Terminal=false\n");
    text += QStringLiteral("X-GNOME-Autostart-enabled=true\n");
    return text;
}

// A missing or unreadable entry counts as off. Otherwise the entry is on unless some line, trimmed
// and compared without case, equals Hidden=true or X-GNOME-Autostart-enabled=false. So
// "hidden=TRUE" turns it off, but "Hidden = true" with inner spaces does not.
bool LoginItem::isEnabled() {
    QFile file(autostartEntryPath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return false;
    }
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QString trimmed = line.trimmed();
        if (trimmed.compare(QStringLiteral("Hidden=true"), Qt::CaseInsensitive) == 0 ||
            trimmed.compare(QStringLiteral("X-GNOME-Autostart-enabled=false"),
                            Qt::CaseInsensitive) == 0) {
            return false;
        }
    }
    return true;
}

bool LoginItem::setEnabled(bool enabled, QString* error) {
    const QString path = autostartEntryPath();
    if (!enabled) {
        // Turning off an entry that does not exist succeeds without touching the disk.
        if (QFileInfo::exists(path) && !QFile::remove(path)) {
            if (error != nullptr) {
                *error = QStringLiteral("cannot remove %1").arg(path);
            }
            return false;
        }
        return true;
    }
    // The autostart folder may not exist yet. mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(Folders::autostart())) {
        if (error != nullptr) {
            *error = QStringLiteral("cannot create %1").arg(Folders::autostart());
        }
        return false;
    }
    QSaveFile file(path);
    const QByteArray text =
        autostartEntry(Folders::executableFolder() + QStringLiteral("/quor-duzidudi")).toUtf8();
    // QSaveFile replaces the entry only on commit, so a failed or short write leaves any earlier
    // entry as it was. Short-circuiting skips commit after a failed write, and the temporary file
    // is discarded.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        if (error != nullptr) {
            *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        }
        return false;
    }
    return true;
}

// Gives an empty list for a bus that is not connected, a bus without a daemon interface, or a
// failed name listing. Callers therefore cannot tell a missing bus from a bus with nothing
// running.
QStringList LoginItem::runningApplications() {
    QDBusConnection bus = sessionBus();
    if (!bus.isConnected() || bus.interface() == nullptr) {
        return {};
    }
    const QDBusReply<QStringList> names = bus.interface()->registeredServiceNames();
    if (!names.isValid()) {
        return {};
    }
    QStringList applications;
    for (const QString& name : names.value()) {
        // Unique connection names (":1.42") and the bus itself name no application.
        if (!name.startsWith(QLatin1Char(':')) && name != QLatin1String("org.freedesktop.DBus")) {
            applications.append(name);
        }
    }
    return applications;
}

bool LoginItem::postTerminateHelper() {
    QDBusConnection bus = sessionBus();
    if (!bus.isConnected()) {
        return false;
    }
    // The signal has no destination, so it is broadcast to every listener on the bus. Its one
    // string argument is kClientIdentifier.
    QDBusMessage signal = QDBusMessage::createSignal(QLatin1String(kNotificationPath),
                                                     QLatin1String(kNotificationInterface),
                                                     QLatin1String(kTerminateHelper));
    signal << QString::fromLatin1(kClientIdentifier);
    if (!bus.send(signal)) {
        Logger::log(QStringLiteral("LoginItem: cannot send %1: %2")
                        .arg(QLatin1String(kTerminateHelper), bus.lastError().message()));
        return false;
    }
    // The signal must be on its way before the caller goes on (it may end the process).
    bus.interface()->call(QStringLiteral("GetId"));
    return true;
}
