#pragma once

#include <functional>
#include <memory>
#include <mutex>

class QNetworkAccessManager;
class RunLoopThread;

// A thread of its own with an event loop and the QNetworkAccessManager that lives on it, for
// requests whose callers have no event loop (or must not wait): work handed to run() executes
// on that thread, where replies and their signals arrive too.
class NetworkThread {
public:
    static NetworkThread& shared();

    NetworkThread();
    ~NetworkThread();
    NetworkThread(const NetworkThread&) = delete;
    NetworkThread& operator=(const NetworkThread&) = delete;

    // Queues work on the thread; false when there is no application object (no event loop to
    // serve replies) or the thread was stopped. The work must never wait for the main thread.
    bool run(std::function<void(QNetworkAccessManager&)> work);

    // Ends the thread; replies still in flight are abandoned.
    void shutdown();

private:
    std::mutex mutex_;
    std::unique_ptr<RunLoopThread> thread_;
    QNetworkAccessManager* manager_ = nullptr; // owned by the thread's context object
    bool stopped_ = false;
};
