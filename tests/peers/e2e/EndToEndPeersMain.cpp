// quor-e2e-peers: starts every peer the client needs for one print job on this machine and
// points the client's settings (HOME, QUOR_ROOT as given) at them, then answers commands on
// standard input until it closes, when every peer goes:
//   wait <seconds> <copy of the spool file>   the job's outcome, once it has one
//   reply <operation> <json>                  the service's next replies to that operation
// Lines out: "READY {json}" once the peers run, "JOB {json}" per wait, "ERROR <reason>".
// With QUOR_E2E_FIRST_RUN=1 the client is left never set up (no school, no sign-in): its
// wizard walks the set-up against the same peers.
#include "client/store/DatabaseController.h"
#include "peers/e2e/ClientPeers.h"
#include "platform/foundation/GzipCompressor.h"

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

    ClientPeers peers;
    ClientPeers::Options options;
    // With QUOR_E2E_FIRST_RUN=1 the wizard walks the set-up against the same peers.
    options.signedIn = qEnvironmentVariable("QUOR_E2E_FIRST_RUN") != QLatin1String("1");
    QString error;
    if (!peers.start(options, &error)) {
        return fail(error);
    }
    SshdFixture& sshd = peers.sshd();
    ServiceStandIn& service = peers.service();
    ServiceStandIn& printServer = peers.printServer();
    say("READY", peers.description());

    std::string line;
    while (std::getline(std::cin, line)) {
        const QStringList words =
            QString::fromStdString(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.size() >= 3 && words.first() == QLatin1String("reply")) {
            const QString json = QString::fromStdString(line).section(QLatin1Char(' '), 2);
            const QJsonObject reply = QJsonDocument::fromJson(json.toUtf8()).object();
            peers.setReply(words.at(1), reply);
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
             {"releaseCode", peers.releaseCode()},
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
