#pragma once

#include <QString>

#include <atomic>

// Removes a support mail's staging folder a while after the mail was drafted, so that the mail
// program can still read the attachments when the user opens the draft. The removal is a
// one-shot timer owned by the application, so it outlives the controller that scheduled it;
// it runs on the thread whose event loop scheduled it. Each mail keeps its own instance.
class StagingFolderRemoval {
public:
    static constexpr int kDefaultDelayMs = 15000;

    // `className` names the caller in the trace of the removal ("<className>::
    // deleteQuorDirectory").
    explicit StagingFolderRemoval(const char* className) : className_(className) {}

    // Schedules the removal of `folder` with its contents; errors are ignored.
    void schedule(const QString& folder) const;
    // Removes `folder` with its contents now; errors are ignored.
    void removeNow(const QString& folder) const;

    int delayMs() const { return delayMs_.load(); }
    // Tests shorten the delay instead of waiting; a negative value puts the default back.
    void setDelayForTesting(int milliseconds) {
        delayMs_ = milliseconds < 0 ? kDefaultDelayMs : milliseconds;
    }

private:
    const char* className_;
    std::atomic<int> delayMs_{kDefaultDelayMs};
};
