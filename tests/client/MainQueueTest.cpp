/*
 * Checks runOnMainQueueWithoutDeadlocking. Called on the main thread, it runs the block at once.
 * Called from a worker, the worker waits until the main thread has run the block, and this
 * includes nested calls from many workers. While workers wait, the main thread must keep its event
 * loop turning through RunLoop::spinUntil, or the hand-offs never run. The file also checks that
 * AppVersionNumber has one shared holder and that the version texts match the project version.
 */
#include "client/state/AppVersionNumber.h"
#include "client/state/ClientVersion.h"
#include "client/state/RunOnMainQueueWithoutDeadlocking.h"
#include "platform/foundation/RunLoop.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

namespace {
bool onMainThread() {
    // Compared against the thread that owns the application object.
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}
} // namespace

TEST(MainQueueHandOff, RunsAtOnceWhenAlreadyOnTheMainThread) {
    QStringList order;
    // The block's entry comes before "after call", so the block ran synchronously inside the call.
    runOnMainQueueWithoutDeadlocking([&] { order << QStringLiteral("block"); });
    order << QStringLiteral("after call");
    EXPECT_EQ(order, QStringList({"block", "after call"}));
}

TEST(MainQueueHandOff, WorkerWaitsUntilTheMainThreadRanTheBlock) {
    std::atomic<bool> ranOnMain{false};
    std::atomic<bool> effectSeenOnReturn{false};
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        int effect = 0;
        // effect lives on the worker's stack and is read right after the call returns. That read
        // only passes if the call waited for the block to finish.
        runOnMainQueueWithoutDeadlocking([&] {
            ranOnMain = onMainThread();
            // Slow enough that a caller not waiting would see the effect missing.
            QThread::msleep(50);
            effect = 7;
        });
        effectSeenOnReturn = effect == 7;
        finished = true;
    });
    // The main thread spins its event loop here, for at most 10000 ms, so the queued blocks can
    // run.
    EXPECT_TRUE(RunLoop::spinUntil([&] { return finished.load(); }, 10000));
    worker.join();
    EXPECT_TRUE(ranOnMain);
    EXPECT_TRUE(effectSeenOnReturn);
}

TEST(MainQueueHandOff, NestedHandOffsFromManyWorkersDoNotDeadlock) {
    constexpr int kWorkers = 6;
    std::atomic<int> inner{0};
    std::atomic<int> finished{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&] {
            for (int i = 0; i < 10; ++i) {
                runOnMainQueueWithoutDeadlocking([&] {
                    // Already on the main thread: the inner hand-off must not wait on itself.
                    runOnMainQueueWithoutDeadlocking([&] {
                        if (onMainThread()) {
                            ++inner;
                        }
                    });
                });
            }
            ++finished;
        });
    }
    EXPECT_TRUE(RunLoop::spinUntil([&] { return finished.load() == kWorkers; }, 20000));
    for (auto& worker : workers) {
        worker.join();
    }
    // 6 workers × 10 outer calls gives 60 inner blocks, and each one must have run on the main
    // thread.
    EXPECT_EQ(inner.load(), kWorkers * 10);
}

TEST(AppVersionNumber, OneHolderForEveryThreadKeepsTheLastText) {
    std::set<AppVersionNumber*> seen;
    std::mutex mutex;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            // Eight threads fetching the holder at once must all see the same address.
            AppVersionNumber* holder = &AppVersionNumber::sharedInstanceWelcome();
            std::lock_guard lock(mutex);
            seen.insert(holder);
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(seen.size(), 1u);
    AppVersionNumber::sharedInstanceWelcome().setVersionNumber(QStringLiteral("2.1.7"));
    EXPECT_EQ(AppVersionNumber::sharedInstanceWelcome().getVersionNumber(), "2.1.7");
}

TEST(AppVersionNumber, BundleVersionTextsComeFromTheProjectVersion) {
    // The launch joins the two with "."; together they are the project's version.
    EXPECT_EQ(ClientVersion::shortVersionString() + "." + ClientVersion::bundleVersion(),
              QStringLiteral(QUOR_PROJECT_VERSION));
}
