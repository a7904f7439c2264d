#include "platform/foundation/RunLoopThread.h"

#include <QCoreApplication>
#include <QMetaObject>

RunLoopThread::RunLoopThread(const QString& name, QObject* parent) : QThread(parent) {
    setObjectName(name);
}

RunLoopThread::~RunLoopThread() {
    stopLoop();
}

void RunLoopThread::startLoop() {
    if (isRunning()) {
        return;
    }
    start();
    ready_.acquire();
}

void RunLoopThread::stopLoop() {
    if (!isRunning()) {
        return;
    }
    quit();
    // The thread may be waiting for the main thread to run a hand-off; the main thread keeps
    // serving its events while it waits, so that hand-off can finish.
    const bool onMain = QCoreApplication::instance() != nullptr &&
                        QThread::currentThread() == QCoreApplication::instance()->thread();
    while (!wait(5)) {
        if (onMain) {
            QCoreApplication::processEvents();
        }
    }
}

void RunLoopThread::run() {
    QObject context;
    context_ = &context;
    ready_.release();
    exec();
    context_ = nullptr;
}

void RunLoopThread::invoke(std::function<void()> work) {
    QMetaObject::invokeMethod(context_.load(), std::move(work), Qt::QueuedConnection);
}

void RunLoopThread::invokeBlocking(const std::function<void()>& work) {
    if (QThread::currentThread() == this) {
        work();
        return;
    }
    QMetaObject::invokeMethod(
        context_.load(), [&work] { work(); }, Qt::BlockingQueuedConnection);
}
