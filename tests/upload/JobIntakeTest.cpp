#include "WholeRoadFixture.h"

#include "client/app/ViewNavigation.h"
#include "client/pipeline/PipelineExecutor.h"
#include "client/shell/panel/PanelController.h"
#include "client/state/ClientState.h"
#include "client/store/DatabaseController.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"

#include <QDir>
#include <QJsonArray>

#include <algorithm>
#include <chrono>

// Every document printed reaches the service, or the user hears why: the real poll thread, the
// real upload to the private sshd and the service stand-in.
class JobIntake : public WholeRoadFixture {
protected:
    void SetUp() override {
        WholeRoadFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        userId_ = signedInUser();
        issueIds(8001, 30);
        ViewNavigation::setPollIntervalForTesting(100);
    }
    void TearDown() override {
        navigation_.stopPollThread();
        Clock::setNowForTesting(std::nullopt);
        WholeRoadFixture::TearDown();
    }
    bool allCompleted(int jobs) const {
        const auto rows = allRows();
        return static_cast<int>(rows.size()) == jobs &&
               std::all_of(rows.begin(), rows.end(), [](const FileDetail& row) {
                   return row.file_status == QLatin1String("COMPLETED");
               });
    }
    std::optional<FileDetail> rowOf(const QString& path) const {
        for (const FileDetail& row : allRows()) {
            if (row.file_path == path) {
                return row;
            }
        }
        return std::nullopt;
    }

    ViewNavigation navigation_;
    QString userId_;
};

TEST_F(JobIntake, ABurstOfTenJobsIsEveryOneSent) {
    // The spool files stay after their upload, as failed jobs' files do: they must not hold
    // the places of the newer ones.
    for (int i = 0; i < 10; ++i) {
        spoolJob(QStringLiteral("burst%1.ps").arg(i), 3 + i % 3);
    }
    navigation_.startPollThread();
    ASSERT_TRUE(RunLoop::spinUntil([&] { return allCompleted(10); }, 240000))
        << allRows().size() << " rows";
    navigation_.stopPollThread();
    ASSERT_TRUE(PipelineExecutor::shared().waitUntilIdle(120000));
    EXPECT_EQ(standIn.requestsFor(QStringLiteral("finalizeFileUpload")).size(), 10);
    EXPECT_EQ(QDir(sshd.uploadArea()).entryList(QDir::Files).size(), 10);
}

TEST_F(JobIntake, AJobFileTooOldIsShownFailedAndSentByTheUsersRetry) {
    const QString old = spoolJob(QStringLiteral("old.ps"), 600);
    navigation_.startPollThread();
    ASSERT_TRUE(RunLoop::spinUntil([&] { return rowOf(old).has_value(); }, 30000));
    // Seen by later polls and by the retry of unfinished jobs, it is still not sent on its own.
    RunLoop::spinUntil([] { return false; }, 1000);
    navigation_.syncing();
    ASSERT_TRUE(PipelineExecutor::shared().waitUntilIdle(120000));
    navigation_.stopPollThread();
    const FileDetail row = *rowOf(old);
    EXPECT_EQ(row.file_status, "FAILED");
    EXPECT_EQ(row.user_id, userId_);
    EXPECT_TRUE(ClientRecorders::trackingWords(row.uuid).contains("PS_FILE_TOO_OLD"));
    EXPECT_TRUE(notifications().contains(QStringLiteral(
        "Process|Not sent, printed more than 3 minutes ago: old.ps. Retry it from the Quor menu "
        "to print it.")));
    EXPECT_TRUE(standIn.requestsFor(QStringLiteral("generateID")).isEmpty());

    // The user's Retry in the panel sends it.
    PipelineExecutor::shared()
        .submitJob(row.uuid, row.file_path, QStringLiteral("panel retry"),
                   [] { PanelController::retryOperation(); })
        ->wait(120000);
    ASSERT_TRUE(PipelineExecutor::shared().waitUntilIdle(120000));
    EXPECT_EQ(rowOf(old)->file_status, "COMPLETED");
}

TEST_F(JobIntake, AClockSteppedBackDoesNotStopThePoll) {
    Clock::setNowForTesting(QDateTime::currentDateTime().addSecs(-600));
    spoolJob(QStringLiteral("future.ps"), 5);
    navigation_.startPollThread();
    EXPECT_TRUE(RunLoop::spinUntil([&] { return allCompleted(1); }, 120000));
}

TEST_F(JobIntake, AJobFailedAtTheServiceCompletesOnItsOwnOnceTheServiceIsBack) {
    Clock::setNowForTesting(QDateTime::currentDateTime());
    standIn.setReply(QStringLiteral("generateID"), QJsonObject{{"mode", "fault"}, {"status", 500}});
    const QString path = spoolJob(QStringLiteral("outage.ps"), 5);
    navigation_.startPollThread();
    ASSERT_TRUE(RunLoop::spinUntil(
        [&] {
            const auto row = rowOf(path);
            return row && row->file_status == QLatin1String("FAILED");
        },
        120000));
    ASSERT_TRUE(PipelineExecutor::shared().waitUntilIdle(120000));

    // The service is back; no new job and no restart: time alone brings the retry.
    standIn.setReply(QStringLiteral("generateID"), QJsonObject{{"mode", "good"},
                                                               {"fileId", 8101},
                                                               {"pSIPs", "127.0.0.1"},
                                                               {"pSSelectionLogic", "FIRST"}});
    RunLoop::spinUntil([] { return false; }, 500);
    EXPECT_EQ(rowOf(path)->file_status, "FAILED");
    Clock::advanceForTesting(std::chrono::seconds(31));
    EXPECT_TRUE(RunLoop::spinUntil(
        [&] { return rowOf(path)->file_status == QLatin1String("COMPLETED"); }, 120000));
}
