#include "UploadFixture.h"

#include "client/pipeline/JobRoad.h"
#include "client/pipeline/PipelineExecutor.h"
#include "client/pipeline/upload/FinalizePSFileUpload.h"
#include "client/pipeline/upload/FinalizeUpload.h"
#include "client/service/ServiceWebPages.h"
#include "client/shell/panel/PanelController.h"
#include "client/state/ClientState.h"
#include "client/state/JobCancel.h"
#include "client/state/JobRetryWatch.h"
#include "client/store/CommitPoints.h"
#include "client/store/DatabaseController.h"
#include "client/store/GeneralModel.h"
#include "platform/appkit/UrlOpener.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"

#include <QJsonArray>
#include <QPushButton>
#include <QRegularExpression>

#include <SQLiteCpp/SQLiteCpp.h>

namespace {

QJsonObject reply(const char* mode, const char* value = "true") {
    return QJsonObject{{"mode", mode}, {"return", value}};
}

int count(const QStringList& list, const QString& value) {
    return static_cast<int>(list.count(value));
}

} // namespace

// The two registrations after the file is on the print server, against the stand-in.
class Finalize : public UploadFixture {
protected:
    bool needsSshd() const override { return false; }

    void SetUp() override {
        UploadFixture::SetUp();
        startJob(QStringLiteral("job.prn"), "%!PS\n", 77);
        PrintServerList::shared().ftpServer.set(QStringLiteral("127.0.0.1"));
        CurrentJob::shared().sizeBefore.store(5000);
        CurrentJob::shared().sizeAfter.store(1200);
        CurrentJob::shared().uploadSeconds.store(3);
    }

    QString state() const {
        const auto row = jobRow();
        return row ? row->file_status : QString();
    }
    int requests(const char* operation) const {
        return static_cast<int>(standIn.requestsFor(QString::fromLatin1(operation)).size());
    }
    // Both registrations run as the pipeline runs a job: on its thread, as the job in flight,
    // with its writes held to their commit points.
    void registerAsAJob() {
        const qint64 fileId = AuthReply::shared().fileId.load();
        PipelineExecutor::shared().submitJob(uuid, spoolPath, QStringLiteral("registration"),
                                             [fileId] {
                                                 AuthReply::shared().fileId.store(fileId);
                                                 FinalizePSFileUpload().finalizePSFileUpload();
                                             });
    }
    bool jobEnded() { return PipelineExecutor::shared().waitUntilIdle(120000); }
    int told(const QString& title) {
        return static_cast<int>(
            notifications().filter(QRegularExpression(QStringLiteral("^") + title + "\\|")).size());
    }
};

TEST_F(Finalize, OnlyAPrintServerTrueLeadsToTheServiceAndOnlyItsTrueCompletes) {
    const struct {
        const char* psReturn;
        const char* serviceReturn;
        const char* state;
        const char* lastWord;
    } cases[] = {
        {"true", "true", "COMPLETED", "PROCESS_COMPLETED"},
        {"True", "true", "FAILED", "WS2_RES_INVALID"},
        {"false", "true", "FAILED", "WS2_RES_INVALID"},
        {"", "true", "FAILED", "WS2_RES_INVALID"},
        {"true", "false", "FAILED", "FAILED"},
        {"true", "TRUE", "FAILED", "FAILED"},
    };
    int job = 0;
    for (const auto& [psReturn, serviceReturn, expectedState, lastWord] : cases) {
        SCOPED_TRACE(std::string(psReturn) + "/" + serviceReturn);
        ++job;
        startJob(QStringLiteral("job%1.prn").arg(job), "%!PS\n", 100 + job);
        standIn.setReply(QStringLiteral("finalizePSFileUpload"), reply("good", psReturn));
        standIn.setReply(QStringLiteral("finalizeFileUpload"), reply("good", serviceReturn));
        const int services = requests("finalizeFileUpload");

        FinalizePSFileUpload().finalizePSFileUpload();

        EXPECT_EQ(state(), QLatin1String(expectedState));
        const QStringList words = trackingWords();
        EXPECT_EQ(words.last(), QLatin1String(lastWord));
        const bool psAccepted = QLatin1String(psReturn) == QLatin1String("true");
        EXPECT_EQ(requests("finalizeFileUpload"), services + (psAccepted ? 1 : 0));
        if (QLatin1String(expectedState) == QLatin1String("FAILED")) {
            EXPECT_GE(retryNotices(notifications()), 1);
        }
        if (psAccepted && QLatin1String(serviceReturn) != QLatin1String("true")) {
            EXPECT_EQ(words.mid(words.size() - 2), (QStringList{"WS3_RES_INVALID", "FAILED"}));
        }
    }
    const QJsonObject sent = standIn.requestsFor(QStringLiteral("finalizePSFileUpload")).first();
    EXPECT_EQ(sent.value("path").toString(), "/ps/kest2ps.php");
    EXPECT_EQ(field(sent, "filename"), "101.prn.zip");
    EXPECT_EQ(field(sent, "size"), "1200");
    EXPECT_EQ(ServiceStandIn::header(sent, "SOAPAction"), "urn:kestPSWSDL#finalizePSFileUpload");
}

TEST_F(Finalize, PrintServerFaultsAreRetriedReportedAndFailTheJob) {
    setRetries(QStringLiteral("2"));
    standIn.setReply(QStringLiteral("finalizePSFileUpload"), reply("fault"));
    FinalizePSFileUpload().finalizePSFileUpload();

    EXPECT_EQ(requests("finalizePSFileUpload"), 2);
    EXPECT_EQ(sleeps, QList<int>{1000}); // one pause of the configured second between tries
    EXPECT_EQ(requests("finalizeFileUpload"), 0);
    EXPECT_TRUE(ServiceEndpoints::shared().dr.load());
    EXPECT_EQ(state(), "FAILED");
    EXPECT_EQ(count(trackingWords(), "WS2_REQ_INVALID"), 2);
    EXPECT_TRUE(standIn.waitForRequests(4)); // two reportError calls, not waited for
    EXPECT_EQ(requests("reportError"), 2);
    EXPECT_TRUE(field(standIn.requestsFor(QStringLiteral("reportError")).first(), "message")
                    .startsWith("Program Version "));
    const QStringList hits = analytics(QStringLiteral("exception"), 2);
    ASSERT_EQ(hits.size(), 2);
    EXPECT_TRUE(hits.first().startsWith("EXC04-"));
    EXPECT_TRUE(hits.first().endsWith("|0|Finalize PS upload"));
    // Told once, when the client stopped trying.
    EXPECT_EQ(retryNotices(notifications()), 1);
}

TEST_F(Finalize, ServiceFaultsAreTriedTwiceTheConfiguredNumberAndARecoveryCompletes) {
    setRetries(QStringLiteral("2"));
    standIn.setReply(QStringLiteral("finalizeFileUpload"),
                     QJsonArray{reply("fault"), reply("notxml"), reply("good")});
    FinalizePSFileUpload().finalizePSFileUpload();
    EXPECT_EQ(requests("finalizeFileUpload"), 3);
    EXPECT_EQ(state(), "COMPLETED");
    EXPECT_EQ(trackingWords().last(), "PROCESS_COMPLETED");

    startJob(QStringLiteral("again.prn"), "%!PS\n", 78);
    setRetries(QStringLiteral("2"));
    ServiceEndpoints::shared().dr.store(false);
    standIn.setReply(QStringLiteral("finalizeFileUpload"), reply("fault"));
    const int before = requests("finalizeFileUpload");
    FinalizePSFileUpload().finalizePSFileUpload();
    EXPECT_EQ(requests("finalizeFileUpload") - before, 4);
    EXPECT_EQ(state(), "FAILED");
    EXPECT_EQ(count(trackingWords(), "WS3_REQ_VALID"), 4);
    EXPECT_EQ(count(trackingWords(), "WS3_REQ_INVALID"), 4);
    EXPECT_TRUE(ServiceEndpoints::shared().dr.load());
}

// When no registration try gets an answer, the job fails as on a refusal: its rows, the guest
// print's screen, the analytics event, and what follows every registration (the resubmission,
// the lab prompt).
TEST_F(Finalize, EveryRegistrationTryFailingFailsTheGuestPrintOnItsScreen) {
    setRetries(QStringLiteral("1"));
    GeneralModel().updatePlistValues(
        {{QStringLiteral("pcTypeSession"), QStringLiteral("LABUSER")}});
    SessionFlags::shared().guestUploadActive.setYes();
    SessionFlags::shared().syncAfterLaunchJob.setYes();
    int resubmissions = 0;
    FinalizeUpload::setResubmission([&] { ++resubmissions; });
    int guestNotices = 0;
    const NotificationObserver observer(
        QStringLiteral("uploadNotify"),
        [&](const QString&, const QVariantMap&) { ++guestNotices; });
    standIn.setReply(QStringLiteral("finalizeFileUpload"), reply("fault"));

    FinalizePSFileUpload().finalizePSFileUpload();

    EXPECT_EQ(requests("finalizeFileUpload"), 2);
    EXPECT_EQ(state(), "FAILED");
    EXPECT_EQ(CurrentJob::shared().guestJobStatus.get(), "FAILED");
    EXPECT_EQ(guestNotices, 1);
    const QStringList words = trackingWords();
    EXPECT_TRUE(words.contains("WS3_REQ_INVALID"));
    EXPECT_FALSE(words.contains("WS3_RES_INVALID")); // no refusal: nothing was answered
    EXPECT_EQ(words.last(), "FAILED");
    EXPECT_TRUE(analytics("event").contains("Print Process|Failed in finalize upload for fileid : "
                                            "77|print screen"));
    EXPECT_EQ(resubmissions, 1);
    EXPECT_EQ(SessionFlags::shared().labPromptPending.get(), "yes");
    FinalizeUpload::setResubmission({});
}

TEST_F(Finalize, SheetsDuplexAndQuantityZero) {
    const struct {
        const char* pages;
        const char* quantity;
        const char* duplexMode;
        const char* duplexType;
        const char* color;
        const char* duplex;
        const char* message;
    } cases[] = {
        // A PCL job may say quantity 0: it counts as 1, never as a division by zero.
        {"2", "0", "Duplex", "DuplexTumble", "Color", "2",
         "Field Trip is ready to print - 2 Pages, Color, Duplex"},
        {"2", "2", "Duplex", "DuplexTumble", "BlackAndWhite", "0",
         "Field Trip is ready to print - 2 Pages, Black & White"},
        {"4", "1", "Duplex", "", "BlackAndWhite", "1",
         "Field Trip is ready to print - 4 Pages, Black & White, Duplex"},
        {"1", "1", "None", "DuplexNoTumble", "BlackAndWhite", "0",
         "Field Trip is ready to print - 1 Page, Black & White"},
    };
    int job = 0;
    for (const auto& [pages, quantity, duplexMode, duplexType, color, duplex, message] : cases) {
        SCOPED_TRACE(std::string(pages) + " pages, quantity " + quantity);
        ++job;
        startJob(QStringLiteral("job%1.prn").arg(job), "%!PS\n", 200 + job);
        JobSettings& settings = JobSettings::shared();
        settings.totalPages.set(QString::fromLatin1(pages));
        settings.quantity.set(QString::fromLatin1(quantity));
        settings.duplexMode.set(QString::fromLatin1(duplexMode));
        settings.duplexType.set(*duplexType ? QString::fromLatin1(duplexType) : QString());
        settings.cMode.set(QString::fromLatin1(color));
        FinalizePSFileUpload().finalizePSFileUpload();
        EXPECT_EQ(state(), "COMPLETED");
        const QJsonObject sent = standIn.requestsFor(QStringLiteral("finalizeFileUpload")).last();
        EXPECT_EQ(field(sent, "pagesprinted"), QLatin1String(pages));
        EXPECT_EQ(field(sent, "duplex"), QLatin1String(duplex));
        EXPECT_EQ(field(sent, "color"), QLatin1String(color) == QLatin1String("Color") ? "2" : "1");
        EXPECT_TRUE(notifications().contains(QStringLiteral("Uploaded|") + message));
    }
}

TEST_F(Finalize, CompletionTellsOfAnEarlierCancelOffersTheUpdateAndArmsTheFollowUps) {
    CurrentJob::shared().jobCancelRequested.store(1);
    AuthReply::shared().updateAvailable.set(QStringLiteral("true"));
    SessionFlags::shared().syncOnFirstUpload.setYes();
    int resubmissions = 0;
    FinalizeUpload::setResubmission([&] { ++resubmissions; });
    GeneralModel model;
    model.updatePlistValues({{QStringLiteral("pcTypeSession"), QStringLiteral("LABUSER")}});
    Alerts::setAnswerer([](const Alert&) { return 0; }); // "Yes"
    QList<QUrl> opened;
    UrlOpener::setOpener([&](const QUrl& url) {
        opened << url;
        return true;
    });

    FinalizePSFileUpload().finalizePSFileUpload();

    EXPECT_EQ(state(), "COMPLETED");
    const QStringList told = notifications();
    const auto uploaded = told.indexOf("Print uploaded|Your print job has already completed");
    ASSERT_GE(uploaded, 0);
    EXPECT_LT(uploaded, told.indexOf("Uploaded|Field Trip is ready to print - 2 Pages, Black & "
                                     "White, Duplex"));
    EXPECT_EQ(CurrentJob::shared().jobCancelRequested.load(), 0);
    EXPECT_EQ(alertTexts(), QStringList{"A new version of quor-duzidudi is available!"});
    EXPECT_TRUE(RunLoop::spinUntil([&] { return !opened.isEmpty(); }, 10000));
    EXPECT_EQ(opened.value(0), ServiceWebPages::page(QStringLiteral("/software/")));
    UrlOpener::setOpener({});
    EXPECT_EQ(resubmissions, 1);
    EXPECT_EQ(SessionFlags::shared().syncOnFirstUpload.get(), "no");
    EXPECT_EQ(SessionFlags::shared().syncAfterLaunchJob.get(), "no");
    EXPECT_EQ(SessionFlags::shared().labPromptPending.get(), "yes");
    FinalizeUpload::setResubmission({});

    // A second completed job starts no second resubmission.
    startJob(QStringLiteral("next.prn"), "%!PS\n", 79);
    FinalizePSFileUpload().finalizePSFileUpload();
    EXPECT_EQ(resubmissions, 1);
}

// A student who follows a "failed" message prints the document twice: while the client still
// tries (the next try of this run, or the retry of unfinished jobs of a signed-in session) the
// job's row never reads "FAILED" and nothing is told; a failure is told once, when the client
// has stopped trying, naming the document.
TEST_F(Finalize, AFailureIsToldOnlyWhenTheClientStopsTryingAndOnlyOnce) {
    setRetries(QStringLiteral("2"));
    QStringList statesAtPauses;
    Clock::setSleeperForTesting([&](int milliseconds) {
        sleeps << milliseconds;
        statesAtPauses << state();
    });
    const auto failuresTold = [&] {
        return static_cast<int>(
            notifications().filter(QStringLiteral("Print job not sent")).size());
    };

    // A service that first answers 503 or a fault, then well: the job completes, and the
    // student heard of no failure and never saw the job failed.
    standIn.setReply(QStringLiteral("finalizeFileUpload"),
                     QJsonArray{QJsonObject{{"mode", "status"}, {"status", 503}}, reply("fault"),
                                reply("good")});
    FinalizePSFileUpload().finalizePSFileUpload();
    EXPECT_EQ(state(), "COMPLETED");
    EXPECT_EQ(statesAtPauses, (QStringList{"PROCESSING", "PROCESSING"}));
    EXPECT_EQ(failuresTold(), 0);

    // Signed in, the retry of unfinished jobs sends a job that got no answer again: the job
    // waits for it as retrying, and nobody is told, however often it runs.
    UserDefaults::setValue(QStringLiteral("usernameSession"), QStringLiteral("student"));
    UserDefaults::setValue(QStringLiteral("passwordSession"), QStringLiteral("c2VjcmV0"));
    startJob(QStringLiteral("again.prn"), "%!PS\n", 78);
    setRetries(QStringLiteral("2"));
    const QJsonObject unavailable{{"mode", "status"}, {"status", 503}};
    standIn.setReply(QStringLiteral("finalizeFileUpload"), unavailable);
    standIn.setReply(QStringLiteral("finalizePSFileUpload"),
                     QJsonArray{reply("good"), unavailable});
    FinalizePSFileUpload().finalizePSFileUpload(); // the service does not answer
    FinalizePSFileUpload().finalizePSFileUpload(); // the print server does not answer
    EXPECT_EQ(state(), "FAILED");
    EXPECT_TRUE(JobRetryWatch::isRetrying(uuid));
    EXPECT_EQ(failuresTold(), 0);

    // A refusal ends the tries: told once, naming the document, however often it comes again.
    standIn.setReply(QStringLiteral("finalizePSFileUpload"), reply("good", "false"));
    FinalizePSFileUpload().finalizePSFileUpload();
    FinalizePSFileUpload().finalizePSFileUpload();
    EXPECT_FALSE(JobRetryWatch::isRetrying(uuid));
    EXPECT_EQ(failuresTold(), 1);
    EXPECT_EQ(retryNotices(notifications()), 1);
}

// Another process holds the job store while a step of the job is to be stored: the job waits
// for the store at that step and goes no further, never drops the step. The registration does
// not leave before the step before it is stored, and the student is told "ready" only of a
// completion in the store, once.
TEST_F(Finalize, AStepTheStoreRefusesIsWaitedForAndNeverDropped) {
    DatabaseController::setBusyTimeoutMs(100);
    const struct {
        const char* name;
        const char* answerAwaited; // the store is held from this request on, until its answer
    } cases[] = {
        {"the store is held while the registration is answered", "finalizeFileUpload"},
        {"the store is held before the registration leaves", "finalizePSFileUpload"},
    };
    int job = 0;
    for (const auto& [name, answerAwaited] : cases) {
        SCOPED_TRACE(name);
        ++job;
        startJob(QStringLiteral("held%1.prn").arg(job), "%!PS\n", 300 + job);
        standIn.setReply(QStringLiteral("finalizePSFileUpload"), reply("good"));
        standIn.setReply(QStringLiteral("finalizeFileUpload"), reply("good"));
        standIn.setReply(QString::fromLatin1(answerAwaited),
                         QJsonObject{{"mode", "good"}, {"return", "true"}, {"delay", 2}});
        const int registrations = requests("finalizeFileUpload");
        const int awaited = requests(answerAwaited);
        const std::int64_t refusals = CommitPoints::refusalsWaitedOut();
        registerAsAJob();
        ASSERT_TRUE(RunLoop::spinUntil([&] { return requests(answerAwaited) > awaited; }, 60000));
        {
            SQLite::Database holder(Folders::jobStoreFile().toStdString(), SQLite::OPEN_READWRITE);
            holder.exec("BEGIN EXCLUSIVE");
            ASSERT_TRUE(RunLoop::spinUntil(
                [&] { return CommitPoints::refusalsWaitedOut() >= refusals + 2; }, 60000));
            // Waiting: nothing more left the client and nothing was told.
            EXPECT_EQ(
                requests("finalizeFileUpload"),
                registrations +
                    (QLatin1String(answerAwaited) == QLatin1String("finalizeFileUpload") ? 1 : 0));
            EXPECT_EQ(told(QStringLiteral("Uploaded")), job - 1);
            holder.exec("ROLLBACK");
        }
        ASSERT_TRUE(jobEnded());
        const auto row = jobRow();
        ASSERT_TRUE(row);
        EXPECT_EQ(row->file_status, "COMPLETED");
        EXPECT_EQ(row->file_id, QString::number(300 + job));
        EXPECT_EQ(requests("finalizeFileUpload"), registrations + 1);
        EXPECT_EQ(told(QStringLiteral("Uploaded")), job);
    }
    DatabaseController::setBusyTimeoutMs(15000);
}

// The student cancels the job while its registration waits for the service: the cancel is
// final. No registration follows it, and an answer that comes after it changes nothing: no
// completion, the cancel told once, and the service hears that the file id was given up.
TEST_F(Finalize, ACancelDuringTheRegistrationIsFinal) {
    setRetries(QStringLiteral("2"));
    Alerts::setAnswerer([](const Alert&) { return 0; }); // "Yes"
    const struct {
        const char* name;
        QJsonObject answer; // to the registration that was out when the student cancelled
    } cases[] = {
        {"the service fails the registration after the cancel",
         QJsonObject{{"mode", "fault"}, {"delay", 3}}},
        {"the service takes the registration after the cancel",
         QJsonObject{{"mode", "good"}, {"return", "true"}, {"delay", 3}}},
    };
    int job = 0;
    for (const auto& [name, answer] : cases) {
        SCOPED_TRACE(name);
        ++job;
        startJob(QStringLiteral("cancelled%1.prn").arg(job), "%!PS\n", 400 + job);
        standIn.setReply(QStringLiteral("finalizePSFileUpload"), reply("good"));
        standIn.setReply(QStringLiteral("finalizeFileUpload"), QJsonArray{answer, reply("good")});
        const int registrations = requests("finalizeFileUpload");
        const int toldBefore = static_cast<int>(notifications().size());
        registerAsAJob();
        ASSERT_TRUE(RunLoop::spinUntil(
            [&] { return requests("finalizeFileUpload") > registrations; }, 60000));

        PanelController panel;
        QPushButton button;
        button.setProperty("alternateTitle", uuid);
        button.setProperty("documentName", QStringLiteral("Field Trip"));
        panel.cancelPrinting(&button);
        ASSERT_TRUE(jobEnded());

        EXPECT_EQ(requests("finalizeFileUpload"), registrations + 1);
        EXPECT_FALSE(jobRow().has_value());
        EXPECT_FALSE(DatabaseController().fetchJobRoad(uuid).has_value());
        EXPECT_EQ(notifications().mid(toldBefore),
                  QStringList{"Print canceled|Your print job \u201cField Trip\u201d is canceled"});
        const QString fileId = QString::number(400 + job);
        EXPECT_TRUE(RunLoop::spinUntil(
            [&] {
                const auto reports = standIn.requestsFor(QStringLiteral("reportError"));
                return std::any_of(reports.begin(), reports.end(), [&](const QJsonObject& r) {
                    return field(r, "message")
                        .contains(QStringLiteral("file id %1 abandoned").arg(fileId));
                });
            },
            15000));
    }
}

// The service answers every try of the registration with a fault: the client cannot get over
// it by trying later. The student is told once, naming the document, and the job is final:
// it waits for the student's Retry, not for the retry of unfinished jobs.
TEST_F(Finalize, AFaultAfterEveryTryIsToldOnceAndTheJobWaitsForTheStudent) {
    UserDefaults::setValue(QStringLiteral("usernameSession"), QStringLiteral("student"));
    UserDefaults::setValue(QStringLiteral("passwordSession"), QStringLiteral("c2VjcmV0"));
    setRetries(QStringLiteral("2"));
    standIn.setReply(QStringLiteral("finalizeFileUpload"),
                     QJsonObject{{"mode", "fault"}, {"faultstring", "File rejected"}});
    FinalizePSFileUpload().finalizePSFileUpload();
    EXPECT_EQ(requests("finalizeFileUpload"), 4);
    EXPECT_EQ(state(), "FAILED");
    EXPECT_FALSE(JobRetryWatch::isRetrying(uuid));
    EXPECT_EQ(retryNotices(notifications()), 1);
    std::vector<DatabaseController::RetriedJob> jobs;
    DatabaseController().updateUUIDUserId(QStringLiteral("U-1"), uuid);
    UserDefaults::setValue(QStringLiteral("userIdSession"), QStringLiteral("U-1"));
    ASSERT_TRUE(DatabaseController().readRetriedJobs(true, QString(), {}, jobs));
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_TRUE(jobs.front().waitsForTheUsersRetry);
    bool failedJob = true;
    QString lastCompletion;
    ASSERT_TRUE(DatabaseController().readRetryOutlook(QString(), {}, failedJob, lastCompletion));
    EXPECT_FALSE(failedJob);
}

// Another process holds the job store while the road waits to record the step before a request;
// the student's cancel lands in that wait (the row goes while the road waits for the store).
// The cancel is read after the wait, with the step: nothing is sent, the cancel is told once,
// and the job's file id is given up.
TEST_F(Finalize, ACancelThatLandsWhileAStepWaitsForTheStoreSendsNothing) {
    DatabaseController::setBusyTimeoutMs(100);
    const struct {
        const char* name;
        const char* heldFromTheAnswerOf; // empty: held before the job starts
        const char* notSent;
    } cases[] = {
        {"held from the print server's answer on", "finalizePSFileUpload", "finalizeFileUpload"},
        {"held from the upload's end on", "", "finalizePSFileUpload"},
    };
    int job = 0;
    for (const auto& [name, heldFrom, notSent] : cases) {
        SCOPED_TRACE(name);
        ++job;
        startJob(QStringLiteral("waiting%1.prn").arg(job), "%!PS\n", 500 + job);
        // The step before the upload, in the store.
        JobRoad::record(JobRoad::Step::Compressed);
        standIn.setReply(QStringLiteral("finalizePSFileUpload"),
                         QJsonObject{{"mode", "good"}, {"return", "true"}, {"delay", 1}});
        standIn.setReply(QStringLiteral("finalizeFileUpload"), reply("good"));
        const int sentBefore = requests(notSent);
        const int toldBefore = static_cast<int>(notifications().size());
        const std::int64_t refusals = CommitPoints::refusalsWaitedOut();
        SQLite::Database holder(Folders::jobStoreFile().toStdString(), SQLite::OPEN_READWRITE);
        // The hold waits out a write of the client's own that is under way as it begins.
        holder.setBusyTimeout(10000);
        const bool fromTheStart = QLatin1String(heldFrom).isEmpty();
        if (fromTheStart) {
            holder.exec("BEGIN IMMEDIATE");
        }
        // As the upload's end: its step recorded on the job's road, held to the next commit
        // point, then the registrations.
        const qint64 issued = AuthReply::shared().fileId.load();
        PipelineExecutor::shared().submitJob(uuid, spoolPath, QStringLiteral("registration"),
                                             [issued] {
                                                 AuthReply::shared().fileId.store(issued);
                                                 JobRoad::record(JobRoad::Step::Uploaded);
                                                 FinalizePSFileUpload().finalizePSFileUpload();
                                             });
        if (!fromTheStart) {
            ASSERT_TRUE(RunLoop::spinUntil(
                [&, heldFrom = heldFrom] { return requests(heldFrom) > 0; }, 60000));
            holder.exec("BEGIN IMMEDIATE");
        }
        // The road reads its job still there, and waits to record its step.
        ASSERT_TRUE(RunLoop::spinUntil(
            [&] { return CommitPoints::refusalsWaitedOut() >= refusals + 2; }, 60000));
        // The cancel lands meanwhile: the job's rows go, then the running job hears of it.
        SQLite::Statement details(holder, "DELETE FROM FileDetail WHERE uuid = ?");
        details.bind(1, uuid.toStdString());
        details.exec();
        SQLite::Statement tracking(holder, "DELETE FROM FileTracking WHERE uuid = ?");
        tracking.bind(1, uuid.toStdString());
        tracking.exec();
        holder.exec("COMMIT");
        JobCancel::request(uuid);
        ASSERT_TRUE(jobEnded());

        EXPECT_EQ(requests(notSent), sentBefore);
        EXPECT_FALSE(jobRow().has_value());
        EXPECT_TRUE(trackingWords().isEmpty()) << trackingWords().join(' ').toStdString();
        EXPECT_FALSE(DatabaseController().fetchJobRoad(uuid).has_value());
        EXPECT_EQ(notifications().mid(toldBefore),
                  QStringList{"Print canceled|Your print job \u201cField Trip\u201d is canceled"});
        const QString fileId = QString::number(500 + job);
        EXPECT_TRUE(RunLoop::spinUntil(
            [&] {
                const auto reports = standIn.requestsFor(QStringLiteral("reportError"));
                return std::any_of(reports.begin(), reports.end(), [&](const QJsonObject& r) {
                    return field(r, "message")
                        .contains(QStringLiteral("file id %1 abandoned").arg(fileId));
                });
            },
            15000));
    }
    DatabaseController::setBusyTimeoutMs(15000);
}
