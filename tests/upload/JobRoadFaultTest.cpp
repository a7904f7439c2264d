#include "client/store/DatabaseController.h"
#include "peers/e2e/ClientPeers.h"
#include "platform/foundation/GzipCompressor.h"
#include "platform/foundation/UserDefaults.h"
#include "support/ClientRecorders.h"
#include "support/TestEnvironment.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QThread>

#include <SQLiteCpp/SQLiteCpp.h>

#include <csignal>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>

// The job road against faults, with the real client program and its real peers: the client is
// killed at each step of a job and started again, or the print server's sshd goes down during
// the upload. Every fault is observed from outside (the stand-in's record, the job store, the
// upload area, the client's log), never through a hook in the client. Whatever happens, the job
// ends registered once, with one complete file on the print server.
class JobRoadFault : public ::testing::Test {
public:
    // The kill points, each observed from outside the client.
    // The stand-in has answered generateID and the job's row carries its file id.
    bool idStored() {
        if (peers_->service().requestsFor(QStringLiteral("generateID")).isEmpty()) {
            return false;
        }
        const std::optional<FileDetail> row = jobRow();
        return row && !row->file_id.isEmpty();
    }
    // The upload area holds part of the job; the upload stays where it is until the client
    // is gone.
    bool uploading() {
        for (const QString& name : uploadArea()) {
            if (QFileInfo(peers_->sshd().uploadArea() + QLatin1Char('/') + name).size() > 0) {
                peers_->sshd().pauseSessions();
                return true;
            }
        }
        return false;
    }
    // The service has received the registration.
    bool registrationSent() {
        return !peers_->service().requestsFor(QStringLiteral("finalizeFileUpload")).isEmpty();
    }
    // The client has read the service's "true".
    bool registrationAnswered() {
        return logGained(QStringLiteral("Result of Response in Finalize Upload ::: true"));
    }

protected:
    static constexpr int kJobEndMs = 300000;

    void SetUp() override {
        QString why;
        if (!SshdFixture::canRun(&why)) {
            GTEST_SKIP() << why.toStdString();
        }
        env_ = std::make_unique<TestEnvironment>();
        UserDefaults::resetMemoryValuesForTesting();
        peers_ = std::make_unique<ClientPeers>();
        ASSERT_TRUE(peers_->start({}, &why)) << why.toStdString();
        // Distinct ids, so a job that asked again would show under another one.
        QJsonArray ids;
        for (int i = 0; i < 4; ++i) {
            ids.append(QJsonObject{{"mode", "good"},
                                   {"fileId", peers_->fileId() + i},
                                   {"releaseCode", peers_->releaseCode()},
                                   {"pSIPs", "127.0.0.1"},
                                   {"pSSelectionLogic", "RANDOM"}});
        }
        peers_->setReply(QStringLiteral("generateID"), ids);
        ASSERT_NO_FATAL_FAILURE(makeJob());
    }

    void TearDown() override {
        if (client_ != nullptr && client_->state() != QProcess::NotRunning) {
            client_->kill();
            client_->waitForFinished(10000);
        }
        client_.reset();
        if (HasFailure() && env_ != nullptr) {
            std::cerr << "client log:\n" << clientLog().right(20000).toStdString() << std::endl;
        }
        peers_.reset();
        env_.reset();
    }

    QString clientLog() const {
        return QString::fromUtf8(TestEnvironment::readFile(
            env_->home() + QStringLiteral("/.local/share/QUOR/Quor.log")));
    }

    // Whether the lines logged since the last look hold the text (the log is read on from
    // where the last look ended, so a quick poll stays cheap).
    bool logGained(const QString& text) {
        QFile file(env_->home() + QStringLiteral("/.local/share/QUOR/Quor.log"));
        if (!file.open(QIODevice::ReadOnly) || !file.seek(logSeen_)) {
            return false;
        }
        const QByteArray fresh = file.readAll();
        const QByteArray look = logTail_ + fresh;
        logSeen_ += fresh.size();
        logTail_ = look.right(text.size());
        return look.contains(text.toUtf8());
    }

    // The client program, started the way the desktop starts it, once it has cleaned up after
    // its start.
    void startClient() {
        const int startsBefore = clientLog().count(QStringLiteral("clearLogFiles: ends"));
        client_ = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        client_->setProcessEnvironment(environment);
        client_->setStandardOutputFile(env_->root() + QStringLiteral("/client.out"),
                                       QIODevice::Append);
        client_->setStandardErrorFile(env_->root() + QStringLiteral("/client.out"),
                                      QIODevice::Append);
        client_->start(TestEnvironment::binaryFolder() + QStringLiteral("/quor-duzidudi"), {});
        ASSERT_TRUE(client_->waitForStarted(30000));
        ASSERT_TRUE(waitUntil(
            [&] { return clientLog().count(QStringLiteral("clearLogFiles: ends")) > startsBefore; },
            120000))
            << "the client did not start";
    }

    void killClient() {
        client_->kill();
        ASSERT_TRUE(client_->waitForFinished(30000));
        client_.reset();
    }

    // A PostScript job as the print system leaves it in the spool folder: the demo's document
    // through the ZEPPS filter, with some tens of MB that compress badly, so its upload takes
    // a while.
    void makeJob() {
        QByteArray document =
            "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 612 792\n%%Title: Field Trip\n%%Pages: 1\n"
            "%%EndComments\n%%BeginSetup\n%%BeginFeature: *PageSize Letter\n"
            "<</PageSize [612 792] /ImagingBBox null>> setpagedevice\n%%EndFeature\n"
            "%%BeginFeature: *ZEControl Auto\n"
            "<</ProcessColorModel /DeviceCMYK>> setpagedevice\n%%EndFeature\n%%EndSetup\n"
            "%%Page: 1 1\n";
        QByteArray noise(45 * 1024 * 1024, Qt::Uninitialized);
        QRandomGenerator generator(28);
        generator.fillRange(reinterpret_cast<quint32*>(noise.data()),
                            noise.size() / int(sizeof(quint32)));
        const QByteArray text = noise.toBase64();
        document.reserve(document.size() + text.size() * 80 / 76 + 4096);
        for (qsizetype at = 0; at < text.size(); at += 76) {
            document += "% " + text.mid(at, 76) + '\n';
        }
        document += "/Helvetica findfont 24 scalefont setfont\n"
                    "72 700 moveto (Field trip to the lake) show showpage\n"
                    "%%Trailer\n%%Pages: 1\n%%EOF\n";
        const QString source = env_->root() + QStringLiteral("/document.ps");
        ASSERT_TRUE(TestEnvironment::writeFile(source, document));

        QProcess filter;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PPD"),
                           TestEnvironment::sourceFolder() +
                               QStringLiteral("/fixtures/ppd/orvale-ps.ppd"));
        filter.setProcessEnvironment(environment);
        filter.setStandardOutputFile(env_->root() + QStringLiteral("/job42.ps"));
        filter.start(TestEnvironment::binaryFolder() + QStringLiteral("/ZEPPS"),
                     {QStringLiteral("42"), peers_->sshd().userName(), QStringLiteral("Field Trip"),
                      QStringLiteral("1"), QStringLiteral("PageSize=Letter"), source});
        ASSERT_TRUE(filter.waitForFinished(120000));
        ASSERT_EQ(filter.exitCode(), 0) << filter.readAllStandardError().toStdString();
        spoolContent_ = TestEnvironment::readFile(env_->root() + QStringLiteral("/job42.ps"));
        ASSERT_GT(spoolContent_.size(), 40 * 1024 * 1024);
        QFile::remove(source);
    }

    // The job appears in the spool folder whole, as the print system moves it there.
    void dropJob() {
        spoolPath_ = peers_->spoolFolder() + QStringLiteral("/job42.ps");
        ASSERT_TRUE(QFile::rename(env_->root() + QStringLiteral("/job42.ps"), spoolPath_));
    }

    // The job's row in the client's store (read through the same HOME).
    std::optional<FileDetail> jobRow() const {
        for (const char* statusIn : {"Y", "N"}) {
            for (const FileDetail& row :
                 DatabaseController().fetchFileDetailsWithStatusIn(QString::fromLatin1(statusIn))) {
                if (row.file_path == spoolPath_) {
                    return row;
                }
            }
        }
        return std::nullopt;
    }

    QStringList uploadArea() const {
        return QDir(peers_->sshd().uploadArea()).entryList(QDir::Files);
    }

    // Polls without an event loop of its own: every peer is another process.
    static bool waitUntil(const std::function<bool()>& done, int timeoutMs, int stepMs = 2) {
        const QDeadlineTimer deadline(timeoutMs);
        while (!done()) {
            if (deadline.hasExpired()) {
                return false;
            }
            QThread::msleep(stepMs);
        }
        return true;
    }

    // Waits until the job's row ends, "COMPLETED" or "FAILED", and answers it.
    void waitForTheJobToEnd(std::optional<FileDetail>& row) {
        ASSERT_TRUE(waitUntil(
            [&] {
                row = jobRow();
                return row && (row->file_status == QLatin1String("COMPLETED") ||
                               row->file_status == QLatin1String("FAILED"));
            },
            kJobEndMs, 200))
            << "the job did not end";
    }

    // The file id of each registration the service was sent, in order.
    QStringList registeredIds() {
        QStringList registered;
        for (const QJsonObject& request :
             peers_->service().requestsFor(QStringLiteral("finalizeFileUpload"))) {
            registered << ClientRecorders::field(request, QStringLiteral("fileID"));
        }
        return registered;
    }

    // The job ends COMPLETED, registered once under the id it was given first, with one file
    // on the print server: the gzip of the spool file.
    void expectCompletedOnce() {
        std::optional<FileDetail> row;
        ASSERT_NO_FATAL_FAILURE(waitForTheJobToEnd(row));
        EXPECT_EQ(row->file_status.toStdString(), "COMPLETED");
        const QString fileId = row->file_id;
        EXPECT_EQ(fileId.toStdString(), std::to_string(peers_->fileId()));

        EXPECT_EQ(peers_->service().requestsFor(QStringLiteral("generateID")).size(), 1);
        QStringList registered = registeredIds();
        registered.removeDuplicates();
        EXPECT_EQ(registered.join(QLatin1Char(' ')).toStdString(), fileId.toStdString());

        const QString expected = fileId + QStringLiteral(".prn.zip");
        EXPECT_EQ(uploadArea().join(QLatin1Char(' ')).toStdString(), expected.toStdString());
        bool whole = false;
        const QByteArray unpacked = GzipCompressor::gunzip(
            TestEnvironment::readFile(peers_->sshd().uploadArea() + QLatin1Char('/') + expected),
            &whole);
        EXPECT_TRUE(whole);
        EXPECT_TRUE(unpacked == spoolContent_) << "the uploaded file is not the spool file's gzip";
    }

    void stopWhileAnotherProcessHoldsTheStore(const std::function<void()>& stop);

    std::unique_ptr<TestEnvironment> env_;
    std::unique_ptr<ClientPeers> peers_;
    std::unique_ptr<QProcess> client_;
    QByteArray spoolContent_;
    QString spoolPath_;
    qint64 logSeen_ = 0;
    QByteArray logTail_;
};

namespace {

// Where the client is killed, as seen from outside, and what the peers do meanwhile.
struct KillPoint {
    const char* name;
    // The reply plan of finalizeFileUpload for the first run.
    QJsonValue registrationPlan;
    bool (JobRoadFault::*reached)();
    // How often to look: the store is not asked every moment, the log may be.
    int pollMs = 2;
    // The kill leaves part of the upload on the server.
    bool leavesPartialUpload = false;
};

void PrintTo(const KillPoint& point, std::ostream* out) {
    *out << point.name;
}

} // namespace

class JobRoadKill : public JobRoadFault, public ::testing::WithParamInterface<KillPoint> {};

TEST_P(JobRoadKill, AJobKilledAtThisStepEndsRegisteredOnceAfterARestart) {
    const KillPoint& point = GetParam();
    peers_->setReply(QStringLiteral("finalizeFileUpload"), point.registrationPlan);
    ASSERT_NO_FATAL_FAILURE(startClient());
    ASSERT_NO_FATAL_FAILURE(dropJob());
    ASSERT_TRUE(waitUntil([&] { return (this->*point.reached)(); }, kJobEndMs, point.pollMs))
        << "the kill point was never reached";
    ASSERT_NO_FATAL_FAILURE(killClient());
    // A session paused at the kill point goes with the client: a partial upload stays behind.
    peers_->sshd().killSessions();
    if (point.leavesPartialUpload) {
        ASSERT_EQ(uploadArea().size(), 1);
        bool whole = true;
        GzipCompressor::gunzip(TestEnvironment::readFile(peers_->sshd().uploadArea() +
                                                         QLatin1Char('/') + uploadArea().front()),
                               &whole);
        ASSERT_FALSE(whole) << "the upload was complete before the kill";
    }

    ASSERT_NO_FATAL_FAILURE(startClient());
    expectCompletedOnce();
}

INSTANTIATE_TEST_SUITE_P(
    Client, JobRoadKill,
    ::testing::Values(
        KillPoint{"AfterItsIdWasStored", QJsonObject{{"mode", "good"}}, &JobRoadFault::idStored,
                  10},
        KillPoint{"DuringTheUpload", QJsonObject{{"mode", "good"}}, &JobRoadFault::uploading, 2,
                  true},
        // The service got the registration but its answer never came.
        KillPoint{"AfterTheRegistrationWasSent",
                  QJsonArray{QJsonObject{{"mode", "noanswer"}}, QJsonObject{{"mode", "good"}}},
                  &JobRoadFault::registrationSent},
        // The service answered "true"; the job may or may not have been saved COMPLETED.
        KillPoint{"AfterTheRegistrationWasAnswered", QJsonObject{{"mode", "good"}},
                  &JobRoadFault::registrationAnswered}),
    [](const auto& info) { return std::string(info.param.name); });

// Another process holds the job store from the job's authorisation on, and the client is stopped
// while the job waits for it: nothing the store did not take has left the client, so after the
// release and a restart the document is sent once: one file on the print server and one
// registration, under the id its row shows. (A client stopped before its file id was stored
// asks for a new one; nothing was sent under the first.)
void JobRoadFault::stopWhileAnotherProcessHoldsTheStore(const std::function<void()>& stop) {
    ASSERT_NO_FATAL_FAILURE(startClient());
    ASSERT_NO_FATAL_FAILURE(dropJob());
    ASSERT_TRUE(waitUntil(
        [&] { return !peers_->service().requestsFor(QStringLiteral("generateID")).isEmpty(); },
        kJobEndMs));
    {
        SQLite::Database holder(QFile::encodeName(DatabaseController().storeFile()).toStdString(),
                                SQLite::OPEN_READWRITE, 60000);
        holder.exec("BEGIN EXCLUSIVE");
        ASSERT_TRUE(waitUntil([&] { return logGained(QStringLiteral("waits for the job store")); },
                              kJobEndMs, 200))
            << "the job never waited for the store";
        EXPECT_TRUE(peers_->service().requestsFor(QStringLiteral("finalizeFileUpload")).isEmpty());
        ASSERT_NO_FATAL_FAILURE(stop());
        holder.exec("ROLLBACK");
    }
    peers_->sshd().killSessions();
    ASSERT_NO_FATAL_FAILURE(startClient());
    std::optional<FileDetail> row;
    ASSERT_NO_FATAL_FAILURE(waitForTheJobToEnd(row));
    EXPECT_EQ(row->file_status.toStdString(), "COMPLETED");
    EXPECT_EQ(registeredIds().join(QLatin1Char(' ')).toStdString(), row->file_id.toStdString());
    EXPECT_EQ(uploadArea().join(QLatin1Char(' ')).toStdString(),
              (row->file_id + QStringLiteral(".prn.zip")).toStdString());
}

TEST_F(JobRoadFault, AJobKilledWhileAnotherProcessHoldsTheStoreIsRegisteredOnceAfterARestart) {
    stopWhileAnotherProcessHoldsTheStore([this] { killClient(); });
}

// The session's SIGTERM while the job waits for the held store: the client stops waiting and
// ends within seconds, not after the store's wait of minutes, leaving the job at its last
// stored step for the next start.
TEST_F(JobRoadFault, ASignalWhileAJobWaitsForAHeldStoreEndsTheClientAndTheNextStartSendsItOnce) {
    stopWhileAnotherProcessHoldsTheStore([this] {
        ASSERT_EQ(::kill(static_cast<pid_t>(client_->processId()), SIGTERM), 0);
        // Well short of the wait for a held store (600 s).
        ASSERT_TRUE(client_->waitForFinished(40000)) << "the client did not end";
        EXPECT_EQ(client_->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(client_->exitCode(), 0);
        client_.reset();
    });
}

// The session's SIGTERM (log-out, shutdown) while the job waits for the service's answer: the
// client ends within seconds instead of waiting the request out, and the next start finishes
// the job, registered once.
TEST_F(JobRoadFault, ASignalWhileAJobWaitsForTheServiceEndsTheClientAndTheNextStartFinishesIt) {
    peers_->setReply(QStringLiteral("finalizeFileUpload"),
                     QJsonArray{QJsonObject{{"mode", "noanswer"}}, QJsonObject{{"mode", "good"}}});
    ASSERT_NO_FATAL_FAILURE(startClient());
    ASSERT_NO_FATAL_FAILURE(dropJob());
    ASSERT_TRUE(waitUntil([&] { return registrationSent(); }, kJobEndMs, 20))
        << "the registration was never sent";
    ASSERT_EQ(::kill(static_cast<pid_t>(client_->processId()), SIGTERM), 0);
    // Well short of the request's own 60 s time-out, which the client used to wait out.
    ASSERT_TRUE(client_->waitForFinished(40000)) << "the client did not end";
    EXPECT_EQ(client_->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(client_->exitCode(), 0);
    EXPECT_TRUE(clientLog().contains(
        QStringLiteral("asked to end by a signal; the running job is left to the next start")));
    client_.reset();

    ASSERT_NO_FATAL_FAILURE(startClient());
    expectCompletedOnce();
}

TEST_F(JobRoadFault, AnUploadOutlivesThePrintServerStoppedForThreeSeconds) {
    // The tries pause 2 s, then 4 s: together longer than the outage.
    UserDefaults::setValue(QStringLiteral("sftpRetryFirstSeconds"), 2);
    UserDefaults::setValue(QStringLiteral("sftpRetryLimitSeconds"), 8);
    UserDefaults::synchronize();
    ASSERT_NO_FATAL_FAILURE(startClient());
    ASSERT_NO_FATAL_FAILURE(dropJob());
    SshdFixture& sshd = peers_->sshd();
    ASSERT_TRUE(waitUntil(
        [&] {
            const QStringList files = uploadArea();
            return !files.isEmpty() &&
                   QFileInfo(sshd.uploadArea() + QLatin1Char('/') + files.front()).size() > 0;
        },
        kJobEndMs))
        << "the upload never started";
    sshd.pauseSessions();
    sshd.halt();
    QThread::sleep(3);
    QString error;
    ASSERT_TRUE(sshd.restart(&error)) << error.toStdString();

    expectCompletedOnce();
    // The same client run did it, after a try that met no server.
    EXPECT_EQ(client_->state(), QProcess::Running);
    EXPECT_EQ(clientLog().count(QStringLiteral("clearLogFiles: ends")), 1);
    EXPECT_TRUE(clientLog().contains(QStringLiteral("Next upload try in")));
}

TEST_F(JobRoadFault, ABurstOfTenJobsOutlivesThePrintServerDownInTheMiddle) {
    // Upload tries of about a second in all, far shorter than the outage: the jobs that meet
    // it fail, and the retry of failed jobs, a few seconds later, brings them through in the
    // same client run (the default settings scaled down from minutes to seconds).
    UserDefaults::setValue(QStringLiteral("sftpUploadTries"), 3);
    UserDefaults::setValue(QStringLiteral("sftpRetryFirstSeconds"), 0.5);
    UserDefaults::setValue(QStringLiteral("sftpRetryLimitSeconds"), 0.5);
    UserDefaults::setValue(QStringLiteral("jobRetryFirstSeconds"), 2);
    UserDefaults::setValue(QStringLiteral("jobRetryLimitSeconds"), 4);
    UserDefaults::synchronize();
    QJsonArray ids;
    for (int i = 0; i < 12; ++i) {
        ids.append(QJsonObject{{"mode", "good"},
                               {"fileId", peers_->fileId() + 100 + i},
                               {"releaseCode", peers_->releaseCode()},
                               {"pSIPs", "127.0.0.1"},
                               {"pSSelectionLogic", "RANDOM"}});
    }
    peers_->setReply(QStringLiteral("generateID"), ids);
    const QByteArray queued = TestEnvironment::readFile(
        TestEnvironment::sourceFolder() + QStringLiteral("/fixtures/jobs/postscript-queue.prn"));
    ASSERT_FALSE(queued.isEmpty());
    // Each job appears in the spool folder whole, as the print system moves it there.
    auto drop = [&](int first, int count) {
        for (int i = first; i < first + count; ++i) {
            const QString name = QStringLiteral("burst%1.ps").arg(i);
            const QString made = env_->root() + QLatin1Char('/') + name;
            ASSERT_TRUE(
                TestEnvironment::writeFile(made, queued + "%% job " + name.toUtf8() + '\n'));
            ASSERT_TRUE(QFile::rename(made, peers_->spoolFolder() + QLatin1Char('/') + name));
        }
    };
    auto rows = [] {
        return DatabaseController().fetchFileDetailsWithStatusIn(QStringLiteral("Y"));
    };
    auto completed = [&] {
        int done = 0;
        for (const FileDetail& row : rows()) {
            done += row.file_status == QLatin1String("COMPLETED") ? 1 : 0;
        }
        return done;
    };
    ServiceStandIn& service = peers_->service();
    ASSERT_NO_FATAL_FAILURE(startClient());
    ASSERT_NO_FATAL_FAILURE(drop(0, 5));
    ASSERT_TRUE(waitUntil(
        [&] { return service.requestsFor(QStringLiteral("finalizeFileUpload")).size() >= 2; },
        kJobEndMs, 50))
        << "the first jobs were never registered";

    SshdFixture& sshd = peers_->sshd();
    sshd.halt();
    ASSERT_NO_FATAL_FAILURE(drop(5, 5));
    // Down until every job has ended, so the ones that met the outage are left to the retry
    // of failed jobs.
    ASSERT_TRUE(waitUntil(
        [&] {
            const std::vector<FileDetail> all = rows();
            return all.size() == 10 &&
                   std::all_of(all.begin(), all.end(), [](const FileDetail& row) {
                       return row.file_status == QLatin1String("COMPLETED") ||
                              row.file_status == QLatin1String("FAILED");
                   });
        },
        kJobEndMs, 50))
        << rows().size() << " jobs";
    EXPECT_LT(completed(), 10) << "nothing met the outage";
    QString error;
    ASSERT_TRUE(sshd.restart(&error)) << error.toStdString();

    ASSERT_TRUE(waitUntil([&] { return completed() == 10; }, kJobEndMs, 200))
        << completed() << " of " << rows().size() << " jobs completed";
    EXPECT_EQ(rows().size(), 10);
    QStringList registered = registeredIds();
    EXPECT_EQ(registered.size(), 10) << registered.join(QLatin1Char(' ')).toStdString();
    registered.removeDuplicates();
    EXPECT_EQ(registered.size(), 10);
    EXPECT_EQ(uploadArea().size(), 10) << uploadArea().join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(waitUntil(
        [&] { return QDir(peers_->spoolFolder()).entryList(QDir::Files).isEmpty(); }, 30000, 100))
        << QDir(peers_->spoolFolder()).entryList(QDir::Files).join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(client_->state(), QProcess::Running);
    EXPECT_TRUE(clientLog().contains(QStringLiteral("Next upload try in")));
    EXPECT_TRUE(clientLog().contains(QStringLiteral("retry of unfinished jobs due")));
}
