#include "WholeRoadFixture.h"

#include "client/app/ViewNavigation.h"
#include "client/pipeline/PipelineExecutor.h"
#include "client/pipeline/PipelineHost.h"
#include "client/pipeline/authorisation/AuthHandOffs.h"
#include "client/pipeline/authorisation/LoginController.h"
#include "client/pipeline/upload/UploadSettings.h"
#include "client/session/SignInCompletion.h"
#include "client/shell/panel/PanelController.h"
#include "client/state/ClientState.h"
#include "client/state/LoginModal.h"
#include "client/store/DatabaseController.h"
#include "platform/foundation/GzipCompressor.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QPushButton>
#include <QSet>

#include <SQLiteCpp/SQLiteCpp.h>

#include <memory>
#include <optional>

// Each job carries its own state through the real threads, the real upload to the private sshd
// and the service stand-in: nothing one job, sign-in, cancel or retry leaves behind reaches
// another job.
class JobContext : public WholeRoadFixture {
protected:
    void SetUp() override {
        WholeRoadFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        SignInCompletion::install();
        userId_ = signedInUser();
        sshdPort_ = sshd.port();
        issueIds(7001, 20);
    }
    void TearDown() override {
        DatabaseController::setBusyTimeoutMs(15000);
        AuthHandOffs::shared().loggedShowStatusbar.set({});
        WholeRoadFixture::TearDown();
    }

    static void settle() { ASSERT_TRUE(PipelineExecutor::shared().waitUntilIdle(120000)); }
    // One run of the retry of unuploaded jobs, to its end.
    void retry() {
        ViewNavigation navigation;
        navigation.syncing();
        settle();
    }
    // The retry of one job from its line in the panel; `wait` runs it to its end.
    PipelineExecutor::TicketPtr retryFromThePanel(const QString& job, bool wait = true) {
        const QString path = DatabaseController().fetchFileDetails(job).front().file_path;
        PipelineExecutor::TicketPtr ticket = PipelineExecutor::shared().submitJob(
            job, path, QStringLiteral("panel retry"), [] { PanelController::retryOperation(); });
        if (wait) {
            EXPECT_TRUE(ticket->wait(120000));
            settle();
        }
        return ticket;
    }
    // A job that failed once on its way to the print server (nothing listens on the port):
    // FAILED with its compressed copy recorded.
    void failAtTheUpload(const QString& job) {
        UserDefaults::setValue(QString::fromLatin1(UploadSettings::kPortKey), 1);
        retryFromThePanel(job);
        UserDefaults::setValue(QString::fromLatin1(UploadSettings::kPortKey), sshdPort_);
        ASSERT_EQ(state(job), "FAILED");
        const std::optional<JobRoadRecord> record = DatabaseController().fetchJobRoad(job);
        ASSERT_TRUE(record);
        ASSERT_EQ(record->step, JobRoadRecord::Step::Compressed);
    }
    // The user cancels the job on its line in the panel and answers "Yes": its rows go.
    void cancelFromThePanel(const QString& job) {
        Alerts::setAnswerer([](const Alert&) { return 0; }); // "Yes"
        PanelController panel;
        QPushButton line;
        line.setProperty("alternateTitle", job);
        panel.cancelPrinting(&line);
        ASSERT_TRUE(RunLoop::spinUntil([&] { return state(job) == QLatin1String("gone"); }, 30000));
    }
    QString state(const QString& job) const {
        const std::vector<FileDetail> rows = DatabaseController().fetchFileDetails(job);
        return rows.empty() ? QStringLiteral("gone") : rows.front().file_status;
    }
    QString fileIdOf(const QString& job) const {
        const std::vector<FileDetail> rows = DatabaseController().fetchFileDetails(job);
        return rows.empty() ? QString() : rows.front().file_id;
    }
    QList<QString> registeredIds() const {
        QList<QString> ids;
        for (const QJsonObject& request :
             standIn.requestsFor(QStringLiteral("finalizeFileUpload"))) {
            ids << field(request, "fileID");
        }
        return ids;
    }
    // The document the print server holds under the job's file id.
    QByteArray serverDocument(const QString& job) const {
        bool ok = false;
        const QByteArray document = GzipCompressor::gunzip(
            TestEnvironment::readFile(uploaded(fileIdOf(job) + QStringLiteral(".prn.zip"))), &ok);
        return ok ? document : QByteArray();
    }
    QByteArray spoolDocument(const QString& job) const {
        return contents_.value(DatabaseController().fetchFileDetails(job).front().file_path);
    }
    QStringList serverFiles() const { return QDir(sshd.uploadArea()).entryList(QDir::Files); }

    QString userId_;
    int sshdPort_ = 0;
};

TEST_F(JobContext, ARefusedSignInWithoutAJobLeavesTheCompletedJobAsItIs) {
    for (const char* alwaysDelete : {"false", "true"}) {
        SCOPED_TRACE(alwaysDelete);
        BundleConfig::shared().alwaysDeleteFiles.set(QString::fromLatin1(alwaysDelete));
        const QString job =
            storedJob(QStringLiteral("done-%1.ps").arg(alwaysDelete), QStringLiteral("Y"), userId_);
        retry();
        ASSERT_EQ(state(job), "COMPLETED");
        const QString fileId = fileIdOf(job);
        ASSERT_EQ(registeredIds().count(fileId), 1);

        // Signed out meanwhile, the user signs in with a wrong password: refused.
        standIn.setReply(QStringLiteral("generateID"), QJsonObject{{"mode", "refused"}});
        pressSignIn();
        settle();
        EXPECT_EQ(state(job), "COMPLETED");
        EXPECT_EQ(DatabaseController().fetchFileDetails(job).front().status_in, "Y");

        // The next sign-in succeeds and takes what waits: the completed job is not among it.
        issueIds(alwaysDelete == QLatin1String("true") ? 7101 : 7201, 20);
        pressSignIn();
        settle();
        EXPECT_EQ(state(job), "COMPLETED");
        EXPECT_EQ(registeredIds().count(fileId), 1);
        EXPECT_EQ(fileIdOf(job), fileId);
    }
    EXPECT_EQ(registeredIds().size(), 2);
    EXPECT_EQ(serverFiles().size(), 2) << serverFiles().join(QLatin1Char(' ')).toStdString();
}

TEST_F(JobContext, SyncingPressedWhileAJobUploadsHoldsTheControllerItRunsOn) {
    const QString job = storedJob(QStringLiteral("failed.ps"), QStringLiteral("Y"), userId_);
    ASSERT_NO_FATAL_FAILURE(failAtTheUpload(job));

    // Signed in at the panel: the sign-in leaves a controller of its own as the shared host.
    pressSignIn();
    settle();
    std::weak_ptr<PipelineHost> host = PipelineHost::shared();
    ASSERT_NE(dynamic_cast<ViewNavigation*>(host.lock().get()), nullptr);

    // Retry on the failed job; while it uploads and registers, "Syncing".
    standIn.setReply(QStringLiteral("finalizePSFileUpload"),
                     QJsonObject{{"mode", "good"}, {"delay", 2}});
    const PipelineExecutor::TicketPtr running = retryFromThePanel(job, false);
    ASSERT_TRUE(RunLoop::spinUntil(
        [&] { return !standIn.requestsFor(QStringLiteral("finalizePSFileUpload")).isEmpty(); },
        60000));
    PanelController panel;
    panel.synching(nullptr);
    const QString retryKey = QStringLiteral("retry of unuploaded jobs");
    ASSERT_TRUE(PipelineExecutor::shared().isQueuedOrRunning(retryKey));

    // The job replaces the shared host on its way; the queued retry's controller lives on
    // until the retry has run.
    bool freedWhileQueued = false;
    ASSERT_TRUE(RunLoop::spinUntil(
        [&] {
            const bool queued = PipelineExecutor::shared().isQueuedOrRunning(retryKey);
            freedWhileQueued = freedWhileQueued || (queued && host.expired());
            return !queued;
        },
        120000));
    EXPECT_FALSE(freedWhileQueued);
    settle();
    EXPECT_EQ(state(job), "COMPLETED");
}

TEST_F(JobContext, ACancelAfterTheUploadStopsNoOtherJob) {
    const QString resumed = storedJob(QStringLiteral("resumed.ps"), QStringLiteral("Y"), userId_);
    ASSERT_NO_FATAL_FAILURE(failAtTheUpload(resumed));

    // The user cancels a job once its upload is over, while it is being registered.
    const QString late = storedJob(QStringLiteral("late.ps"), QStringLiteral("Y"), userId_);
    standIn.setReply(QStringLiteral("finalizeFileUpload"),
                     QJsonObject{{"mode", "good"}, {"delay", 2}});
    retryFromThePanel(late, false);
    ASSERT_TRUE(RunLoop::spinUntil(
        [&] { return !standIn.requestsFor(QStringLiteral("finalizeFileUpload")).isEmpty(); },
        60000));
    ASSERT_NO_FATAL_FAILURE(cancelFromThePanel(late));
    settle();
    // The cancelled job's road tells its cancel, once.
    const QStringList cancelTold = notifications().filter(QStringLiteral("canceled"));
    EXPECT_EQ(cancelTold,
              QStringList{QStringLiteral("Print canceled|Your print job \u201cQuarterly Report "
                                         "\u00e9t\u00e9\u201d is canceled")});

    // The job taken up again from its recorded steps is not the cancelled one.
    standIn.setReply(QStringLiteral("finalizeFileUpload"), QJsonObject{{"mode", "good"}});
    retryFromThePanel(resumed);
    EXPECT_EQ(state(resumed), "COMPLETED");
    EXPECT_EQ(notifications().filter(QStringLiteral("canceled")), cancelTold);
    EXPECT_EQ(serverDocument(resumed), spoolDocument(resumed));
    EXPECT_FALSE(CurrentJob::shared().cancelUpload.isYes());
}

// The user cancels a job in the panel while the service is still authorising it, and answers
// "Yes": when the service's answer comes, the job stops there and is told as cancelled, once;
// its file id is given up as a cancelled job's, never as one whose file vanished. The next job
// goes its way.
TEST_F(JobContext, AJobCancelledWhileItIsAuthorisedIsToldCancelledOnce) {
    const QString job = storedJob(QStringLiteral("essay.ps"), QStringLiteral("Y"), userId_);
    standIn.setReply(QStringLiteral("generateID"),
                     QJsonObject{{"mode", "good"}, {"fileId", 6100}, {"delay", 5}});
    const PipelineExecutor::TicketPtr running = retryFromThePanel(job, false);
    ASSERT_TRUE(RunLoop::spinUntil(
        [&] { return !standIn.requestsFor(QStringLiteral("generateID")).isEmpty(); }, 60000));
    ASSERT_NO_FATAL_FAILURE(cancelFromThePanel(job));
    // The service has not answered yet: the cancel came while the job was authorised.
    ASSERT_FALSE(running->finished());
    ASSERT_TRUE(running->wait(120000));
    settle();

    EXPECT_EQ(notifications().filter(QStringLiteral("canceled")),
              QStringList{QStringLiteral("Print canceled|Your print job \u201cQuarterly Report "
                                         "\u00e9t\u00e9\u201d is canceled")});
    for (const QString& told : notifications()) {
        EXPECT_FALSE(told.contains(QStringLiteral("removed before it could be sent")))
            << told.toStdString();
        EXPECT_FALSE(told.startsWith(QStringLiteral("Uploaded|"))) << told.toStdString();
    }
    EXPECT_TRUE(serverFiles().isEmpty());
    EXPECT_TRUE(standIn.requestsFor(QStringLiteral("finalizeFileUpload")).isEmpty());
    EXPECT_FALSE(DatabaseController().fetchJobRoad(job));
    ASSERT_TRUE(RunLoop::spinUntil(
        [&] { return !standIn.requestsFor(QStringLiteral("reportError")).isEmpty(); }, 15000));
    for (const QJsonObject& report : standIn.requestsFor(QStringLiteral("reportError"))) {
        const QString message = field(report, QStringLiteral("message"));
        EXPECT_FALSE(message.contains(QStringLiteral("spool file was removed")))
            << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("file id 6100 abandoned")) &&
                    message.contains(QStringLiteral("cancelled")))
            << message.toStdString();
    }
    EXPECT_FALSE(CurrentJob::shared().cancelUpload.isYes());
    EXPECT_EQ(CurrentJob::shared().jobCancelRequested.load(), 0);

    // The cancel was this job's: the next one is printed.
    standIn.setReply(QStringLiteral("generateID"), QJsonObject{{"mode", "good"}, {"fileId", 6101}});
    const QString next = storedJob(QStringLiteral("next.ps"), QStringLiteral("Y"), userId_);
    retryFromThePanel(next);
    EXPECT_EQ(state(next), "COMPLETED");
    EXPECT_EQ(serverDocument(next), spoolDocument(next));
    EXPECT_EQ(notifications().filter(QStringLiteral("canceled")).size(), 1);
}

TEST_F(JobContext, SignInMarkersLeftUpNeverStrandTheNextJob) {
    struct Case {
        const char* name;
        std::function<void()> leaveMarker;
    };
    const Case cases[] = {
        {"a sign-in without a job that failed at the service",
         [this] {
             standIn.setReply(QStringLiteral("generateID"), QJsonObject{{"mode", "fault"}});
             pressSignIn();
             settle();
             issueIds(7301, 20);
         }},
        {"\"Change Preferences\" open",
         [] {
             PanelController panel;
             panel.changeSchool();
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.leaveMarker();
        const QString job =
            storedJob(QStringLiteral("next%1.ps").arg(++n), QStringLiteral("Y"), userId_);
        retry();
        EXPECT_EQ(state(job), "COMPLETED");
        EXPECT_TRUE(ClientRecorders::trackingWords(job).contains("PROCESS_COMPLETED"));
        EXPECT_EQ(registeredIds().count(fileIdOf(job)), 1);
    }
}

TEST_F(JobContext, JobsPrintedInTheSameSecondUploadTheirOwnDocuments) {
    // Two spool files made in the same second.
    QString first;
    QString second;
    for (int attempt = 0; attempt < 5; ++attempt) {
        first = storedJob(QStringLiteral("same-a%1.ps").arg(attempt), QStringLiteral("Y"), userId_);
        second =
            storedJob(QStringLiteral("same-b%1.ps").arg(attempt), QStringLiteral("Y"), userId_);
        auto born = [](const QString& job) {
            const QFileInfo info(DatabaseController().fetchFileDetails(job).front().file_path);
            return (info.birthTime().isValid() ? info.birthTime() : info.lastModified())
                .toSecsSinceEpoch();
        };
        if (born(first) == born(second)) {
            break;
        }
        DatabaseController().deleteDocsId(first);
        DatabaseController().deleteDocsId(second);
    }
    // The first fails once at the print server; the second goes through meanwhile; then the
    // first is taken up again from its compressed copy.
    ASSERT_NO_FATAL_FAILURE(failAtTheUpload(first));
    retryFromThePanel(second);
    ASSERT_EQ(state(second), "COMPLETED");
    retryFromThePanel(first);
    ASSERT_EQ(state(first), "COMPLETED");
    EXPECT_EQ(serverDocument(first), spoolDocument(first));
    EXPECT_EQ(serverDocument(second), spoolDocument(second));
    EXPECT_NE(fileIdOf(first), fileIdOf(second));

    // A copy changed since it was recorded is made again from the spool file.
    const QString third = storedJob(QStringLiteral("changed.ps"), QStringLiteral("Y"), userId_);
    ASSERT_NO_FATAL_FAILURE(failAtTheUpload(third));
    const QString copy = DatabaseController().fetchJobRoad(third)->compressedPath;
    QByteArray changed = TestEnvironment::readFile(copy);
    ASSERT_GT(changed.size(), 100);
    changed[changed.size() / 2] = static_cast<char>(changed[changed.size() / 2] ^ 0x5a);
    ASSERT_TRUE(TestEnvironment::writeFile(copy, changed));
    retryFromThePanel(third);
    EXPECT_EQ(state(third), "COMPLETED");
    EXPECT_EQ(serverDocument(third), spoolDocument(third));
}

TEST_F(JobContext, AStoreLockedAtTheRestartNeverRegistersAJobTwice) {
    const QString job = storedJob(QStringLiteral("registering.ps"), QStringLiteral("Y"), userId_);
    // The registration went out and its answer never came back: the client was stopped.
    standIn.setReply(QStringLiteral("finalizeFileUpload"),
                     QJsonObject{{"mode", "status"}, {"status", 503}});
    retry();
    ASSERT_EQ(state(job), "FAILED");
    ASSERT_EQ(DatabaseController().fetchJobRoad(job)->step, JobRoadRecord::Step::RegistrationSent);
    const QString fileId = fileIdOf(job);
    standIn.setReply(QStringLiteral("finalizeFileUpload"), QJsonObject{{"mode", "good"}});

    // At the next start another program holds the store while the job is taken up again.
    const QString path = DatabaseController().fetchFileDetails(job).front().file_path;
    DatabaseController::setBusyTimeoutMs(200);
    {
        SQLite::Database holder(QFile::encodeName(DatabaseController().storeFile()).toStdString(),
                                SQLite::OPEN_READWRITE);
        holder.exec("BEGIN EXCLUSIVE");
        EXPECT_TRUE(PipelineExecutor::shared()
                        .submitJob(job, path, QStringLiteral("panel retry"),
                                   [] { PanelController::retryOperation(); })
                        ->wait(120000));
        holder.exec("ROLLBACK");
    }
    settle();
    EXPECT_EQ(standIn.requestsFor(QStringLiteral("generateID")).size(), 1);

    // Once the store can be read, the job goes on with its one file id.
    retryFromThePanel(job);
    EXPECT_EQ(state(job), "COMPLETED");
    EXPECT_EQ(standIn.requestsFor(QStringLiteral("generateID")).size(), 1);
    const QList<QString> registered = registeredIds();
    EXPECT_EQ(QSet<QString>(registered.begin(), registered.end()), QSet<QString>{fileId});
    EXPECT_EQ(serverFiles(), QStringList{fileId + QStringLiteral(".prn.zip")});
}
