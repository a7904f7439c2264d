#include "platform/foundation/RunLoop.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>

bool RunLoop::spinUntil(const std::function<bool()>& done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) {
            return done();
        }
        // Serve this thread's events for a short slice, then look at the condition again; a
        // condition set from another thread is seen within the slice.
        QEventLoop loop;
        loop.processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}
