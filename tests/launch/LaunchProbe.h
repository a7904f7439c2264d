#pragma once

#include "client/app/ViewNavigation.h"
#include "client/state/CurrentJob.h"
#include "platform/foundation/Guarded.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <atomic>
#include <functional>
#include <vector>

// Serves the main thread's events until the condition holds; false on time-out.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 10000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// The application controller with its process exits, terminations and job hand-overs recorded
// instead of carried out.
class LaunchProbe : public ViewNavigation {
public:
    // The poll stops before the recording overrides go away.
    ~LaunchProbe() override { stopPollThread(); }

    void exitProcess(int status) override { exits.push_back(status); }
    void terminate() override { ++terminations; }
    void startOperation() override {
        operatedPath = CurrentJob::shared().currentFilePath.get();
        ++operations;
    }

    std::vector<int> exits;
    std::atomic<int> terminations{0};
    std::atomic<int> operations{0};
    Guarded<QString> operatedPath;
};
