#include "peers/SshdFixture.h"
#include "peers/cupsd/ChildProcess.h"
#include "peers/cupsd/CupsdFixture.h"
#include "printdialog/PpdFixtures.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

using ::testing::HasSubstr;

namespace fs = std::filesystem;

namespace {

const char* kDocument = "%!PS-Adobe-3.0\n%%Title: Lab report\n%%Pages: 1\n%%EndComments\n"
                        "%%Page: 1 1\n/Helvetica findfont 18 scalefont setfont\n"
                        "72 720 moveto (Lab report, adjusted) show showpage\n%%EOF\n";

QString bin(const char* program) {
    return QStringLiteral(QUOR_TEST_BINARY_DIR "/bin/") + QLatin1String(program);
}

// A line from a process' standard output, waiting at most the given time.
QByteArray readLine(QProcess& process, int milliseconds) {
    const QDeadlineTimer deadline(milliseconds);
    while (!process.canReadLine() && !deadline.hasExpired() &&
           process.state() == QProcess::Running) {
        process.waitForReadyRead(200);
    }
    return process.canReadLine() ? process.readLine().trimmed() : QByteArray();
}

QJsonObject objectAfter(const QByteArray& line, const char* kind) {
    if (!line.startsWith(kind)) {
        return {};
    }
    return QJsonDocument::fromJson(line.mid(qstrlen(kind) + 1)).object();
}

// Ends a process this test started, by its own handle.
void stop(QProcess& process) {
    if (process.state() != QProcess::NotRunning) {
        process.terminate();
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
}

// Ends the peers (their standard input closing ends them, so every fixture cleans up) and the
// client when the test leaves, whichever way it leaves.
struct EndsProcesses {
    QProcess& peers;
    QProcess& client;
    ~EndsProcesses() {
        stop(client);
        if (peers.state() != QProcess::NotRunning) {
            peers.closeWriteChannel();
            if (!peers.waitForFinished(30000)) {
                stop(peers);
            }
        }
    }
};

} // namespace

// The whole road of a job printed with the position adjustment: the panel in pde-host, the
// private cupsd running ZEPPS, the spool-folder backend, the running client, authorisation at
// the stand-in, compression, upload to the private sshd, registration, completion.
TEST(PositionAdjustWholeRoad, PanelValuesTravelFromTheDialogToTheUploadedJob) {
    QString why;
    if (!SshdFixture::canRun(&why)) {
        GTEST_SKIP() << why.toStdString();
    }
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    // QUOR_KEEP_WHOLE_ROAD=1 keeps the folder (client log, peers' log) for a look afterwards.
    if (qEnvironmentVariableIntValue("QUOR_KEEP_WHOLE_ROAD") == 1) {
        work.setAutoRemove(false);
        std::cout << "whole road: kept " << work.path().toStdString() << std::endl;
    }
    ::chmod(work.path().toLocal8Bit().constData(), 0755);
    const QString home = work.filePath(QStringLiteral("home"));
    const QString root = work.filePath(QStringLiteral("root"));
    ASSERT_TRUE(QDir().mkpath(home) && QDir().mkpath(root));
    // Folders cupsd's filter user passes through or writes (the filter's work and private
    // folders belong to it, as an installation makes them).
    CupsdFixture::Options options;
    options.filters = {ZEPPS_PROGRAM};
    options.backends = {QUOR_TEST_SOURCE_DIR "/peers/cupsd/quorspool"};
    options.filterEnvironment = {{"QUOR_ROOT", root.toStdString()}};
    CupsdFixture cupsd(options);
    const fs::path rootPath = root.toStdString();
    for (const char* folder : {"var/cache/ZEPWORK", "var/lib/ZEPWORK"}) {
        fs::create_directories(rootPath / folder);
        ASSERT_EQ(::chown((rootPath / folder).c_str(), cupsd.filterUid(), cupsd.filterGid()), 0);
    }
    for (const char* folder : {"", "var", "var/cache", "var/lib", "var/cache/ZEPWORK"}) {
        ::chmod((rootPath / folder).c_str(), 0755);
    }
    ::chmod((rootPath / "var/lib/ZEPWORK").c_str(), 0700);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("QUOR_ROOT"), root);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
                             "QUOR_NOTIFICATION_BUS", "DISPLAY", "WAYLAND_DISPLAY"}) {
        environment.remove(QLatin1String(name));
    }

    // The service, the print server's SFTP side and the client's settings pointing at them.
    QProcess peers;
    QProcess client;
    const EndsProcesses ends{peers, client};
    peers.setProcessEnvironment(environment);
    peers.setStandardErrorFile(work.filePath(QStringLiteral("peers.log")));
    peers.start(bin("quor-e2e-peers"), {});
    ASSERT_TRUE(peers.waitForStarted(10000));
    const QJsonObject ready = objectAfter(readLine(peers, 120000), "READY");
    ASSERT_FALSE(ready.isEmpty()) << "the peers did not start";
    const QString spool = ready.value(QStringLiteral("spoolFolder")).toString();

    std::string error;
    ASSERT_TRUE(cupsd.start(error)) << error;
    ASSERT_TRUE(cupsd.addQueue("orvale-posadj",
                               pdeFixturePpd("pde-orvale-posadj.ppd").toStdString(), error,
                               "quorspool:/", "zepps"))
        << error;

    client.setProcessEnvironment(environment);
    client.setProcessChannelMode(QProcess::MergedChannels);
    client.setStandardOutputFile(work.filePath(QStringLiteral("client.out")));
    client.start(bin("quor-duzidudi"), {});
    ASSERT_TRUE(client.waitForStarted(10000));
    const QString clientLog = home + QStringLiteral("/.local/share/QUOR/Quor.log");
    const QDeadlineTimer started(60000);
    while (!started.hasExpired()) {
        QFile file(clientLog);
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains("clearLogFiles: ends")) {
            break;
        }
        QThread::msleep(100);
    }

    // A person sets the simplex adjustment in the panel and prints.
    const fs::path document = cupsd.base() / "report.ps";
    std::ofstream(document) << kDocument;
    ChildProcessSpec spec;
    spec.program = QUOR_TEST_BINARY_DIR "/bin/pde-host";
    spec.arguments = {"pde-host", "--batch", "--server", cupsd.socketPath(), "--queue",
                      "orvale-posadj", "--pde", "ZEPPSPrtPosAdj", "--title", "Lab report",
                      "--control", "adjustEnableCheckButton=on", "--control", "xScaleText=101.5",
                      "--control", "yPositionText=-1.2", "--control", "skewText=0.29", "--choice",
                      // The client takes only the paper sizes of its print servers.
                      "PageSize=Letter", document.string()};
    spec.environment = ChildProcess::environment({{"QT_QPA_PLATFORM", "offscreen"}});
    const ChildProcessResult printed = ChildProcess::run(spec);
    std::smatch match;
    ASSERT_TRUE(printed.exitStatus == 0 &&
                std::regex_search(printed.out, match, std::regex("job: (\\d+)")))
        << printed.out << printed.err;
    const auto job = cupsd.waitForJob(std::stoi(match[1].str()), error);
    ASSERT_TRUE(job) << error;
    ASSERT_EQ(job->stateText, "completed") << job->stateMessage << cupsd.errorLog();
    // The backend wrote the job into the spool folder of the user the print system ran it for.
    const std::string cupsdLog = cupsd.errorLog();
    const QString written =
        std::regex_search(cupsdLog, match, std::regex("written to (\\S+)/job\\d+\\.ps"))
            ? QString::fromStdString(match[1].str())
            : QString();
    ASSERT_EQ(QDir::cleanPath(written).toStdString(), QDir::cleanPath(spool).toStdString())
        << cupsdLog;

    // The running client takes it from there.
    peers.write(QByteArray("wait 90 ") + work.filePath(QStringLiteral("none")).toUtf8() + "\n");
    const QJsonObject outcome = objectAfter(readLine(peers, 130000), "JOB");
    ASSERT_FALSE(outcome.isEmpty()) << "no outcome from the peers";
    EXPECT_EQ(outcome.value(QStringLiteral("state")).toString(), "COMPLETED");
    EXPECT_EQ(outcome.value(QStringLiteral("releaseCode")).toString(),
              ready.value(QStringLiteral("releaseCode")).toString());
    EXPECT_EQ(outcome.value(QStringLiteral("generateIDRequests")).toInt(), 1);
    EXPECT_EQ(outcome.value(QStringLiteral("finalizePSFileUploadRequests")).toInt(), 1);
    EXPECT_EQ(outcome.value(QStringLiteral("finalizeFileUploadRequests")).toInt(), 1);

    // The uploaded file, un-gzipped, is the filter's stream with the panel's values.
    ChildProcessSpec gunzip;
    gunzip.program = "/bin/gzip";
    gunzip.arguments = {"gzip", "-dc",
                        outcome.value(QStringLiteral("uploadedFile")).toString().toStdString()};
    const ChildProcessResult unpacked = ChildProcess::run(gunzip);
    ASSERT_EQ(unpacked.exitStatus, 0) << unpacked.err;
    const std::string& stream = unpacked.out;
    EXPECT_THAT(stream, HasSubstr("@PJL JOB NAME=\"Lab report\""));
    EXPECT_THAT(stream, HasSubstr("@PJL ENTER LANGUAGE"));
    for (const char* line : {"globaldict /ZE@_AdjustMode true put\n",
                             "globaldict /ZE@_ScaleSimXFront 101.50 100 div put\n",
                             "globaldict /ZE@_OffsetSimYFront -1.2 -72 mul 25.4 div put\n",
                             "globaldict /ZE@_SkewSimFront 0.29 neg put\n"}) {
        EXPECT_THAT(stream, HasSubstr(line));
    }
    EXPECT_THAT(stream, HasSubstr("%%BeginFeature: *PageSize Letter"));
    EXPECT_THAT(stream, HasSubstr("(Lab report, adjusted) show"));
}
