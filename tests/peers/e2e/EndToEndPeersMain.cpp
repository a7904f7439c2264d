// quor-e2e-peers: starts every peer the client needs for one print job on this machine and
// points the client's settings (HOME, QUOR_ROOT as given) at them, then answers commands on
// standard input until it closes, when every peer goes:
//   wait <seconds> <copy of the spool file>   the job's outcome, once it has one
//   reply <operation> <json>                  the service's next replies to that operation
// Lines out: "READY {json}" once the peers run, "JOB {json}" per wait, "ERROR <reason>".
// With QUOR_E2E_FIRST_RUN=1 the client is left never set up (no school, no sign-in): its
// wizard walks the set-up against the same peers.
#include "client/pipeline/upload/UploadSettings.h"
#include "client/service/AnalyticsHit.h"
#include "client/service/ServiceSettings.h"
#include "client/service/StoredPassword.h"
#include "client/store/DatabaseController.h"
#include "client/store/GeneralModel.h"
#include "peers/AnalyticsCollectorPeer.h"
#include "peers/SshdFixture.h"
#include "peers/service/ServiceStandIn.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/GzipCompressor.h"
#include "platform/foundation/UserDefaults.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {

void say(const char* kind, const QJsonObject& object) {
    std::cout << kind << ' ' << QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString()
              << std::endl;
}

// A termination ends the command loop as a closed standard input does, so every peer is
// stopped by its fixture instead of being left behind; an interrupt is left to the script,
// which closes the input.
extern "C" void endCommands(int) {
    ::close(0);
}

int fail(const QString& why) {
    std::cout << "ERROR " << why.toStdString() << std::endl;
    return 1;
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGTERM, endCommands);
    // QSettings settles on the user's folder once; make it this HOME's.
    const QString config = QDir::homePath() + QStringLiteral("/.config");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config);

    const QString userName = QStringLiteral("ann@school.edu");
    const qint64 fileId = 1001 + QDateTime::currentSecsSinceEpoch() % 100000;
    const QString releaseCode = QStringLiteral("RC%1").arg(
        QDateTime::currentMSecsSinceEpoch() % 1000000, 6, 10, QLatin1Char('0'));

    QString error;
    if (!SshdFixture::canRun(&error)) {
        return fail(error);
    }
    SshdFixture sshd;
    if (!sshd.start(&error)) {
        return fail(QStringLiteral("sshd: ") + error);
    }
    ServiceStandIn printServer(ServiceStandIn::Transport::Tls);
    ServiceStandIn service(ServiceStandIn::Transport::Plain);
    if (!printServer.start(&error) || !service.start(&error)) {
        return fail(QStringLiteral("service stand-in: ") + error);
    }
    AnalyticsCollectorPeer collector;
    if (!collector.isRunning()) {
        return fail(QStringLiteral("analytics collector: ") + collector.error());
    }
    const QJsonObject generateId{{"mode", "good"},
                                 {"fileId", fileId},
                                 {"releaseCode", releaseCode},
                                 {"pSIPs", "127.0.0.1"},
                                 {"pSSelectionLogic", "RANDOM"}};
    service.setReply(QStringLiteral("generateID"), generateId);
    printServer.setReply(QStringLiteral("generateID"), generateId);

    // The client's settings: every service host and the print servers' SOAP port at the TLS
    // stand-in (whose test CA the client trusts), the DEV environment's port at the plain one,
    // the print server's SFTP side at the sshd.
    printServer.configureClient();
    UserDefaults::setValue(QString::fromLatin1(ServiceSettings::kDevelopmentPortKey),
                           service.port());
    UserDefaults::setValue(AnalyticsHit::collectorAddressKey(), collector.address());
    UserDefaults::setValue(QString::fromLatin1(UploadSettings::kPrivateKeyFileKey),
                           sshd.clientKeyFile());
    UserDefaults::setValue(QString::fromLatin1(UploadSettings::kKnownHostsFileKey),
                           sshd.knownHostsFile());
    UserDefaults::setValue(QString::fromLatin1(UploadSettings::kPortKey), sshd.port());
    UserDefaults::setValue(QString::fromLatin1(UploadSettings::kUserNameKey), sshd.userName());
    const bool firstRun = qEnvironmentVariable("QUOR_E2E_FIRST_RUN") == QLatin1String("1");
    // A student's own computer, signed in at its school earlier.
    if (!firstRun) {
        UserDefaults::setValue(QStringLiteral("usernameSession"), userName);
        UserDefaults::setValue(QStringLiteral("firstLoginSession"), QStringLiteral("yes"));
        StoredPassword::store(QStringLiteral("demo password"));
        UserDefaults::synchronize();
        GeneralModel model;
        const QVariantMap plist{
            {QStringLiteral("pcTypeSession"), QStringLiteral("STUDENT")},
            {QStringLiteral("schoolCodeSession"), QStringLiteral("SCH01")},
            {QStringLiteral("schoolNameSession"), QStringLiteral("Lakeside School")},
            {QStringLiteral("schoolTypeSession"), QStringLiteral("INTERNAL")},
            {QStringLiteral("schoolDomainSession"), QStringLiteral("@school.edu")},
            {QStringLiteral("LabUserType"), QStringLiteral("Non-AD")},
            {QStringLiteral("enableGuestSession"), 0},
        };
        QDir().mkpath(Folders::clientFolder());
        if (!model.writeDatainPlist(model.getPlistfilepath(), plist)) {
            return fail(QStringLiteral("cannot write the preference plist"));
        }
        model.storePlistDataToLocalDisk();
    }
    UserDefaults::synchronize();
    const QString spool = Folders::spoolFolder(GeneralModel::userName());
    QDir().mkpath(spool);

    say("READY", {{"spoolFolder", spool},
                  {"uploadArea", sshd.uploadArea()},
                  {"sshdPort", sshd.port()},
                  {"servicePort", service.port()},
                  {"printServerPort", printServer.port()},
                  {"fileId", fileId},
                  {"releaseCode", releaseCode}});

    std::string line;
    while (std::getline(std::cin, line)) {
        const QStringList words =
            QString::fromStdString(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.size() >= 3 && words.first() == QLatin1String("reply")) {
            const QString json = QString::fromStdString(line).section(QLatin1Char(' '), 2);
            const QJsonObject reply = QJsonDocument::fromJson(json.toUtf8()).object();
            printServer.setReply(words.at(1), reply);
            service.setReply(words.at(1), reply);
            say("REPLY", {{"operation", words.at(1)}});
            continue;
        }
        if (words.size() != 3 || words.first() != QLatin1String("wait")) {
            fail(QStringLiteral("unknown command: ") + QString::fromStdString(line));
            continue;
        }
        const QDeadlineTimer deadline(words.at(1).toInt() * 1000);
        std::optional<FileDetail> job;
        for (;;) {
            for (const FileDetail& row :
                 DatabaseController().fetchFileDetailsWithStatusIn(QStringLiteral("Y"))) {
                if (row.file_status == QLatin1String("COMPLETED") ||
                    row.file_status == QLatin1String("FAILED")) {
                    job = row;
                }
            }
            if (job || deadline.hasExpired()) {
                break;
            }
            QThread::msleep(200);
        }
        if (!job) {
            say("JOB", {{"state", "none"}});
            continue;
        }
        // Registration replies may still be on their way back; give the record a moment.
        service.waitForRequests(2, 5000);
        const QString uploadedPath =
            sshd.uploadArea() + QStringLiteral("/%1.prn.zip").arg(job->file_id);
        bool gzipOk = false;
        const QByteArray unpacked = GzipCompressor::gunzip(readFile(uploadedPath), &gzipOk);
        const QByteArray original = readFile(words.at(2));
        say("JOB",
            {{"state", job->file_status},
             {"fileId", job->file_id},
             {"document", job->file_name},
             {"pages", job->file_tot_page},
             {"releaseCode", releaseCode},
             {"uploadedFile", uploadedPath},
             {"uploadedBytes", qint64(QFileInfo(uploadedPath).size())},
             {"uploadIsGzipOfSpoolFile", gzipOk && !original.isEmpty() && unpacked == original},
             {"generateIDRequests", int(service.requestsFor("generateID").size())},
             {"finalizePSFileUploadRequests",
              int(printServer.requestsFor("finalizePSFileUpload").size())},
             {"finalizeFileUploadRequests",
              int(service.requestsFor("finalizeFileUpload").size())}});
    }
    return 0;
}
