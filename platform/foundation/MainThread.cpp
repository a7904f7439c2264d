/*
 * Dispatches work to the application's thread through Qt's queued invocation. run() blocks until
 * the work is done, post() and postDelayed() return at once, and all three run the work on the
 * caller when no QCoreApplication exists.
 */
#include "platform/foundation/MainThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

bool MainThread::isCurrent() {
    QCoreApplication* app = QCoreApplication::instance();
    return app == nullptr || QThread::currentThread() == app->thread();
}

void MainThread::run(const std::function<void()>& work) {
    if (isCurrent()) {
        work();
        return;
    }
    // Capturing work by reference holds because the blocking connection waits until the main
    // thread has run it.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&work] { work(); }, Qt::BlockingQueuedConnection);
}

void MainThread::post(std::function<void()> work) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        work();
        return;
    }
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

void MainThread::postDelayed(int milliseconds, std::function<void()> work) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        work();
        return;
    }
    QMetaObject::invokeMethod(
        app,
        [milliseconds, work = std::move(work)]() mutable {
            // The timer is started from within the main thread, so it runs on that thread's event
            // loop.
            QTimer::singleShot(milliseconds, QCoreApplication::instance(), std::move(work));
        },
        Qt::QueuedConnection);
}
