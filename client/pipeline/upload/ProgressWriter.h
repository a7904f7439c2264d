#pragma once

#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

// Writes an upload's percentages to the job store from a thread of its own, so that the
// transfer never waits on the store (another process may hold its lock for seconds). Only the
// latest percentage counts: values posted while a write runs replace each other, and writes
// follow each other at most every `spacing`. The destructor writes the last value posted before
// it returns, so whatever the pipeline writes next comes after it.
class ProgressWriter {
public:
    using Write = std::function<void(const QString& uuid, int percent)>;

    explicit ProgressWriter(Write write,
                            std::chrono::milliseconds spacing = std::chrono::milliseconds(250));
    ~ProgressWriter();
    ProgressWriter(const ProgressWriter&) = delete;
    ProgressWriter& operator=(const ProgressWriter&) = delete;

    // Never waits for a write.
    void post(const QString& uuid, int percent);

private:
    void run();

    Write write_;
    std::chrono::milliseconds spacing_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<std::pair<QString, int>> pending_;
    bool stopping_ = false;
    std::thread thread_;
};
