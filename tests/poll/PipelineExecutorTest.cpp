#include "client/pipeline/PipelineExecutor.h"
#include "client/state/ClientState.h"
#include "client/store/DatabaseController.h"
#include "platform/foundation/RunLoop.h"
#include "support/TestEnvironment.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace {

class PipelineExecutorTest : public ::testing::Test {
protected:
    void SetUp() override { resetClientState(); }
    void TearDown() override {
        EXPECT_TRUE(PipelineExecutor::shared().waitUntilIdle(10000));
        resetClientState();
    }

    void record(const QString& entry) {
        std::lock_guard lock(mutex_);
        log_ << entry;
    }
    QStringList log() {
        std::lock_guard lock(mutex_);
        return log_;
    }

    TestEnvironment env_;
    std::mutex mutex_;
    QStringList log_;
};

// Jobs from several threads run one at a time on one thread, each as the job in flight, and
// a job that waits (as a SOAP wait does) never has the next one started inside its wait.
TEST_F(PipelineExecutorTest, JobsRunOneAtATimeEachAsTheJobInFlight) {
    PipelineExecutor& executor = PipelineExecutor::shared();
    std::atomic<int> running{0};
    std::atomic<int> overlaps{0};
    std::vector<PipelineExecutor::TicketPtr> tickets;
    std::mutex ticketsMutex;
    auto submitFrom = [&](int first) {
        for (int i = first; i < first + 5; ++i) {
            const QString uuid = QStringLiteral("U%1").arg(i);
            auto ticket = executor.submitJob(
                uuid, QStringLiteral("/spool/%1.ps").arg(i), QStringLiteral("test"), [&, uuid] {
                    if (running.fetch_add(1) != 0) {
                        ++overlaps;
                    }
                    EXPECT_TRUE(executor.isCurrentThread());
                    // The wait serves this thread's events, the executor's queued calls among
                    // them.
                    RunLoop::spinUntil([] { return false; }, 5);
                    record(CurrentJob::shared().currentUuid.get() + " " +
                           CurrentJob::shared().currentFilePath.get());
                    running.fetch_sub(1);
                });
            std::lock_guard lock(ticketsMutex);
            tickets.push_back(ticket);
        }
    };
    QThread* a = QThread::create([&] { submitFrom(0); });
    QThread* b = QThread::create([&] { submitFrom(5); });
    a->start();
    b->start();
    a->wait();
    b->wait();
    delete a;
    delete b;
    ASSERT_TRUE(PipelineExecutor::waitForAll(tickets, 20000));
    EXPECT_EQ(overlaps.load(), 0);
    const QStringList ran = log();
    ASSERT_EQ(ran.size(), 10);
    for (int i = 0; i < 10; ++i) {
        EXPECT_TRUE(ran.contains(QStringLiteral("U%1 /spool/%1.ps").arg(i))) << i;
    }
}

// A job queued or running is not queued again; once it has run, it may be queued anew.
TEST_F(PipelineExecutorTest, AJobQueuedOrRunningIsNotQueuedTwice) {
    PipelineExecutor& executor = PipelineExecutor::shared();
    std::atomic<bool> release{false};
    std::atomic<int> runs{0};
    auto blocker = executor.submit(QStringLiteral("blocker"), QStringLiteral("test"), [&] {
        RunLoop::spinUntil([&] { return release.load(); }, 20000);
    });
    auto first = executor.submitJob(QStringLiteral("J"), QStringLiteral("/a"),
                                    QStringLiteral("poll"), [&] { ++runs; });
    auto second = executor.submitJob(QStringLiteral("J"), QStringLiteral("/a"),
                                     QStringLiteral("retry"), [&] { runs += 100; });
    EXPECT_EQ(first, second);
    EXPECT_TRUE(executor.isQueuedOrRunning(QStringLiteral("J")));
    release = true;
    ASSERT_TRUE(second->wait(20000));
    EXPECT_EQ(runs.load(), 1);
    EXPECT_FALSE(executor.isQueuedOrRunning(QStringLiteral("J")));
    ASSERT_TRUE(executor
                    .submitJob(QStringLiteral("J"), QStringLiteral("/a"), QStringLiteral("retry"),
                               [&] { ++runs; })
                    ->wait(20000));
    EXPECT_EQ(runs.load(), 2);
    EXPECT_TRUE(blocker->finished());
}

// Work queued from inside a job runs after it; the job cannot wait for it, and says so.
TEST_F(PipelineExecutorTest, WorkQueuedByARunningJobRunsAfterIt) {
    PipelineExecutor& executor = PipelineExecutor::shared();
    PipelineExecutor::TicketPtr inner;
    bool innerWaited = true;
    auto outer = executor.submit(QStringLiteral("outer"), QStringLiteral("test"), [&] {
        record("outer starts");
        inner = executor.submitJob(QStringLiteral("I"), QStringLiteral("/i"),
                                   QStringLiteral("test"), [&] { record("inner"); });
        innerWaited = inner->wait(100);
        record("outer ends");
    });
    ASSERT_TRUE(outer->wait(20000));
    ASSERT_TRUE(inner);
    ASSERT_TRUE(inner->wait(20000));
    EXPECT_FALSE(innerWaited);
    EXPECT_EQ(log(), (QStringList{"outer starts", "outer ends", "inner"}));
}

// A job that completed on one road is not run again when another road queued it meanwhile;
// a job that throws does not stop the ones after it.
TEST_F(PipelineExecutorTest, ACompletedJobIsNotRunAgainAndAFailingJobStopsNothing) {
    DatabaseController::installAsTrackingRecorder();
    const QString path = env_.root() + "/spool/done.ps";
    ASSERT_TRUE(TestEnvironment::writeFile(path, "x"));
    DatabaseController store;
    const QString uuid = store.registerFileDetails(path);
    ASSERT_FALSE(uuid.isEmpty());
    store.updateFilePercentage(0, QStringLiteral("COMPLETED"), uuid, QStringLiteral("100"));
    std::atomic<int> runs{0};
    PipelineExecutor& executor = PipelineExecutor::shared();
    executor.submit(QStringLiteral("throws"), QStringLiteral("test"),
                    [] { throw std::runtime_error("broken job"); });
    executor.submitJob(uuid, path, QStringLiteral("sign-in"), [&] { ++runs; });
    ASSERT_TRUE(
        executor
            .submitJob(QStringLiteral("other"), path, QStringLiteral("poll"), [&] { runs += 10; })
            ->wait(20000));
    EXPECT_EQ(runs.load(), 10);
    TrackingRecorder::setFactory(nullptr);
}

} // namespace
