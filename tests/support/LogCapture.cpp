/*
 * Points file descriptor 2 at a temporary file while the object lives and restores a saved
 * duplicate when it is destroyed; text() rereads the file and waitFor() polls it.
 */
#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <cstdio>
#include <unistd.h>

LogCapture::LogCapture() {
    file_.open();
    // Flushing first sends buffered output to the old stderr rather than to the file.
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    ::dup2(file_.handle(), STDERR_FILENO);
}

LogCapture::~LogCapture() {
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
}

QString LogCapture::text() {
    std::fflush(stderr);
    // Reading from the start returns the whole log on every call.
    file_.seek(0);
    return QString::fromUtf8(file_.readAll());
}

bool LogCapture::waitFor(const QString& part, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!text().contains(part)) {
        if (deadline.hasExpired()) {
            return false;
        }
        if (QCoreApplication::instance() != nullptr) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        QThread::msleep(10);
    }
    return true;
}
