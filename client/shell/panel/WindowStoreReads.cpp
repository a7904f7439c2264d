/*
 * Runs store calls one at a time on a lazily created single-thread pool and posts each call's
 * answer back to the main thread. A counter of calls whose answer has not yet run lets
 * waitUntilIdle spin the main loop until it reaches zero.
 */
#include "client/shell/panel/WindowStoreReads.h"

#include "platform/foundation/MainThread.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/ScopedTrace.h"
#include "platform/foundation/WorkerPool.h"

#include <QCoreApplication>
#include <QPointer>

#include <atomic>
#include <mutex>

namespace {

std::mutex poolMutex;
std::unique_ptr<WorkerPool> pool;
std::atomic<int> unanswered{0};

void stopPool() {
    // The thread must end before the application object goes; a call still waiting on a
    // locked store is waited for.
    std::unique_ptr<WorkerPool> ending;
    {
        std::lock_guard lock(poolMutex);
        // The pool is moved out under the lock but destroyed at the end of the function, after the
        // lock is released, so waiting for a running call never holds poolMutex.
        ending = std::move(pool);
    }
}

WorkerPool& storeThread() {
    std::lock_guard lock(poolMutex);
    if (!pool) {
        pool = std::make_unique<WorkerPool>(1);
        if (QCoreApplication::instance() != nullptr) {
            qAddPostRoutine(stopPool);
        }
    }
    return *pool;
}

} // namespace

void WindowStoreReads::submit(QObject* context, std::function<std::function<void()>()> work) {
    ScopedTrace trace("WindowStoreReads", "submit");
    // Counted before the work is queued, so a wait started right after submit never sees zero too
    // early.
    ++unanswered;
    QPointer<QObject> target(context);
    storeThread().submit([target, work = std::move(work)] {
        std::function<void()> answer = work();
        MainThread::post([target, answer = std::move(answer)] {
            // A null QPointer means the context was destroyed meanwhile. The count drops either
            // way, so waits still end.
            if (target != nullptr && answer) {
                answer();
            }
            --unanswered;
        });
    });
}

bool WindowStoreReads::waitUntilIdle(int timeoutMs) {
    return RunLoop::spinUntil([] { return unanswered.load() == 0; }, timeoutMs);
}
