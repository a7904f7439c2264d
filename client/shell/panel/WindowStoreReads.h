#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <utility>

// The job store calls made for the windows. They run one at a time on a thread of their own
// and hand their answer to the main thread: another process holding the store locked makes a
// call wait up to the store's busy time-out, which must never freeze a window. Calls run in the
// order they were submitted, so a read submitted after a write sees that write.
class WindowStoreReads {
public:
    // Runs `work` on the store thread; the function it answers then runs on the main thread,
    // unless `context` (an object of the main thread) went meanwhile.
    static void submit(QObject* context, std::function<std::function<void()>()> work);

    // The same for a value: `done` gets what `work` answered, on the main thread.
    template <typename Result>
    static void read(QObject* context, std::function<Result()> work,
                     std::function<void(Result)> done) {
        submit(context, [work = std::move(work), done = std::move(done)]() {
            auto result = std::make_shared<Result>(work());
            return std::function<void()>([done, result] { done(std::move(*result)); });
        });
    }

    // Serves the calling (main) thread's events until every submitted call has answered;
    // false when the time ran out (tests).
    static bool waitUntilIdle(int timeoutMs);
};
