#include "platform/net/NetworkThread.h"

#include "platform/foundation/RunLoopThread.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>

namespace {
void stopSharedThread() {
    NetworkThread::shared().shutdown();
}
} // namespace

NetworkThread& NetworkThread::shared() {
    static NetworkThread thread;
    return thread;
}

NetworkThread::NetworkThread() = default;

NetworkThread::~NetworkThread() {
    shutdown();
}

bool NetworkThread::run(std::function<void(QNetworkAccessManager&)> work) {
    std::lock_guard lock(mutex_);
    if (stopped_ || QCoreApplication::instance() == nullptr) {
        return false;
    }
    if (!thread_) {
        thread_ = std::make_unique<RunLoopThread>(QStringLiteral("network"));
        thread_->startLoop();
        thread_->invokeBlocking([this] {
            // Made on the thread, child of its context: it lives and dies there.
            manager_ = new QNetworkAccessManager(thread_->context());
        });
        if (this == &shared()) {
            // Network objects must be gone before the application object.
            qAddPostRoutine(stopSharedThread);
        }
    }
    QNetworkAccessManager* manager = manager_;
    thread_->invoke([manager, work = std::move(work)] { work(*manager); });
    return true;
}

void NetworkThread::shutdown() {
    std::unique_ptr<RunLoopThread> thread;
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        thread = std::move(thread_);
        manager_ = nullptr;
    }
    if (thread) {
        // Work on this thread never waits for the main thread, so the wait serves no main-thread
        // events: at exit those could be anything still queued, a modal alert among them.
        thread->quit();
        thread->wait();
    }
}
