#include "peers/service/ServiceStandIn.h"

#include "client/service/RestSettings.h"
#include "client/service/ServiceSettings.h"
#include "peers/PeerRecordFile.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/NetworkSettings.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QThread>

#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <unistd.h>

namespace {
QString python() {
    return QStringLiteral("python3");
}

// The test CA and server certificate, made once a day for the whole build folder and shared by
// every stand-in: a run of the suite starts hundreds of them, and each used to wait for three
// key generations. Made under a lock, so parallel tests make them once; valid for two days, so
// a folder made today outlives every run that starts today.
QString sharedCertificates(QString* error) {
    // One root per build folder: each day's certificates live in a subfolder named by its day
    // number.
    const QString root = QStringLiteral(QUOR_TEST_BINARY_DIR "/test-ca");
    if (!QDir().mkpath(root)) {
        *error = QStringLiteral("cannot make ") + root;
        return {};
    }
    // Taking the exclusive flock blocks until every other process holding it closes its
    // descriptor.
    const int lockFd = ::open(QFile::encodeName(root + QStringLiteral("/.lock")).constData(),
                              O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    if (lockFd < 0 || ::flock(lockFd, LOCK_EX) != 0) {
        *error = QStringLiteral("cannot lock ") + root;
        if (lockFd >= 0) {
            ::close(lockFd);
        }
        return {};
    }
    // The deleter closes the descriptor on every return path below, which releases the lock.
    std::unique_ptr<int, void (*)(int*)> unlock(new int(lockFd), [](int* fd) {
        ::close(*fd);
        delete fd;
    });
    // Day number since the epoch, in UTC: for example, 172800 seconds gives day 2.
    const qint64 today = QDateTime::currentSecsSinceEpoch() / 86400;
    const QString folder = root + QLatin1Char('/') + QString::number(today);
    if (QFile::exists(folder + QStringLiteral("/complete"))) {
        return folder;
    }
    // A folder without the "complete" marker comes from a generation that did not finish, so it is
    // rebuilt from nothing.
    QDir(folder).removeRecursively();
    QProcess certs;
    certs.start(python(), {ServiceStandIn::scriptPath(), QStringLiteral("--make-certs"), folder});
    // Generation gets 60 seconds. A timeout, crash or nonzero exit returns the script's standard
    // error as the reason.
    if (!certs.waitForFinished(60000) || certs.exitStatus() != QProcess::NormalExit ||
        certs.exitCode() != 0) {
        *error = QStringLiteral("test certificates not made: ") +
                 QString::fromUtf8(certs.readAllStandardError());
        return {};
    }
    // The marker is written only after the script succeeded, so its presence alone tells later
    // callers the folder is usable.
    QFile complete(folder + QStringLiteral("/complete"));
    if (!complete.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("cannot mark ") + folder;
        return {};
    }
    // Folders of earlier days are no longer valid.
    for (const QString& name : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // Names are day numbers, so yesterday is kept. With today at 20000, folders 20000 and
        // 19999 stay and 19998 goes. A name that is not a number reads as 0 and is removed.
        if (name.toLongLong() < today - 1) {
            QDir(root + QLatin1Char('/') + name).removeRecursively();
        }
    }
    return folder;
}
} // namespace

// The temporary folder is made here. start() reports failure when it could not be.
ServiceStandIn::ServiceStandIn(Transport transport) : transport_(transport) {}

ServiceStandIn::~ServiceStandIn() {
    stop();
}

QString ServiceStandIn::scriptPath() {
    return QStringLiteral(QUOR_TEST_SOURCE_DIR "/peers/service_standin.py");
}

QString ServiceStandIn::authority() const {
    return QStringLiteral("127.0.0.1:%1").arg(port_);
}

QString ServiceStandIn::baseUrl() const {
    return (transport_ == Transport::Tls ? QStringLiteral("https://") : QStringLiteral("http://")) +
           authority();
}

QString ServiceStandIn::signOnUrl() const {
    return baseUrl() + QStringLiteral("/sso/start");
}

QString ServiceStandIn::restBaseUrl() const {
    return baseUrl() + QStringLiteral("/rest/");
}

QString ServiceStandIn::caFile() const {
    return transport_ == Transport::Tls ? certs_ + QStringLiteral("/ca.pem") : QString();
}

bool ServiceStandIn::start(QString* error) {
    auto fail = [error](const QString& why) {
        if (error) {
            *error = why;
        }
        return false;
    };
    if (!dir_.isValid()) {
        return fail(QStringLiteral("no temporary folder"));
    }
    // "--port 0" lets the script bind any free port and write it to the port file, which avoids a
    // race between picking a port and binding it.
    QStringList arguments{scriptPath(),
                          QStringLiteral("--port"),
                          QStringLiteral("0"),
                          QStringLiteral("--port-file"),
                          dir_.filePath(QStringLiteral("port")),
                          QStringLiteral("--script"),
                          dir_.filePath(QStringLiteral("script.json")),
                          QStringLiteral("--record"),
                          dir_.filePath(QStringLiteral("requests.jsonl")),
                          QStringLiteral("--rest-client"),
                          RestSettings::clientId() + QLatin1Char(':') +
                              RestSettings::clientSecret()};
    if (transport_ == Transport::Tls) {
        QString why;
        certs_ = sharedCertificates(&why);
        if (certs_.isEmpty()) {
            return fail(why);
        }
        arguments << QStringLiteral("--cert") << certs_ + QStringLiteral("/server.pem")
                  << QStringLiteral("--key") << certs_ + QStringLiteral("/server.key");
    } else {
        arguments << QStringLiteral("--plain");
    }
    // The script file must exist before the process starts reading it.
    writeScript();
    process_ = std::make_unique<QProcess>();
    // The child's standard error goes straight to the test's output.
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_->start(python(), arguments);
    if (!process_->waitForStarted(10000)) {
        return fail(QStringLiteral("the stand-in did not start: ") + process_->errorString());
    }
    QFile portFile(dir_.filePath(QStringLiteral("port")));
    // Polls every 20 ms for up to 20 s. A file that is missing or still empty reads as 0 and keeps
    // the loop going. The loop stops early once the process has exited.
    const QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        if (portFile.open(QIODevice::ReadOnly)) {
            port_ = portFile.readAll().trimmed().toInt();
            portFile.close();
            if (port_ > 0) {
                return true;
            }
        }
        if (process_->state() == QProcess::NotRunning) {
            return fail(QStringLiteral("the stand-in ended before listening"));
        }
        QThread::msleep(20);
    }
    return fail(QStringLiteral("the stand-in did not report its port"));
}

void ServiceStandIn::stop() {
    if (!process_) {
        return;
    }
    // First a polite terminate with 5 s to finish, then a kill. Resetting process_ makes a second
    // stop(), such as the destructor's, do nothing.
    if (process_->state() != QProcess::NotRunning) {
        process_->terminate();
        if (!process_->waitForFinished(5000)) {
            process_->kill();
            process_->waitForFinished(5000);
        }
    }
    process_.reset();
}

void ServiceStandIn::writeScript() const {
    QFile file(dir_.filePath(QStringLiteral("script.json.new")));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(QJsonDocument(script_).toJson(QJsonDocument::Compact));
        file.close();
        QFile::remove(dir_.filePath(QStringLiteral("script.json")));
        file.rename(dir_.filePath(QStringLiteral("script.json")));
    }
}

void ServiceStandIn::setScript(const QJsonObject& script) {
    script_ = script;
    writeScript();
}

void ServiceStandIn::setReply(const QString& operation, const QJsonValue& plan) {
    // insert replaces any earlier plan for the same operation and keeps the other keys.
    script_.insert(operation, plan);
    writeScript();
}

QList<QJsonObject> ServiceStandIn::requests() const {
    // The record file is read again on each call, so the result includes requests logged since the
    // last call.
    return PeerRecordFile::read(dir_.filePath(QStringLiteral("requests.jsonl")));
}

QList<QJsonObject> ServiceStandIn::requestsFor(const QString& operation) const {
    QList<QJsonObject> result;
    for (const QJsonObject& request : requests()) {
        if (request.value(QStringLiteral("operation")).toString() == operation) {
            result << request;
        }
    }
    return result;
}

bool ServiceStandIn::waitForRequests(int count, int timeoutMs) const {
    // The predicate reads the record file again on every check.
    return RunLoop::spinUntil([this, count] { return requests().size() >= count; }, timeoutMs);
}

QString ServiceStandIn::header(const QJsonObject& request, const QString& name) {
    for (const QJsonValue& pair : request.value(QStringLiteral("headers")).toArray()) {
        const QJsonArray entry = pair.toArray();
        // Each header is recorded as a [name, value] pair. Entries of any other shape are skipped.
        if (entry.size() == 2 && entry.at(0).toString().compare(name, Qt::CaseInsensitive) == 0) {
            // The empty default keeps a header sent with no text distinct from the null returned
            // when it is absent.
            return entry.at(1).toString(QStringLiteral(""));
        }
    }
    return QString();
}

void ServiceStandIn::configureClient() const {
    for (const char* key :
         {ServiceSettings::kStagingHostKey, ServiceSettings::kProductionHostKey,
          ServiceSettings::kPreStagingHostKey, ServiceSettings::kPreStagingAltHostKey}) {
        // authority() uses port_, so this is only meaningful after a successful start().
        UserDefaults::setValue(QString::fromLatin1(key), authority());
    }
    UserDefaults::setValue(QString::fromLatin1(ServiceSettings::kPrintServerPortKey), port_);
    if (transport_ == Transport::Plain) {
        UserDefaults::setValue(QString::fromLatin1(ServiceSettings::kDevelopmentPortKey), port_);
        // The client refuses plain http outside this setting made for tests.
        UserDefaults::setValue(QString::fromLatin1(NetworkSettings::kPlainHttpKey), true);
    }
    UserDefaults::setValue(QString::fromLatin1(RestSettings::kBaseAddressKey), restBaseUrl());
    UserDefaults::setValue(QString::fromLatin1(NetworkSettings::kCaFileKey), caFile());
}
