/*
 * One worker thread drains a single pending slot: post() overwrites it, run() takes it, writes
 * without the lock, then rests for the spacing unless stopping.
 */
#include "client/pipeline/upload/ProgressWriter.h"

ProgressWriter::ProgressWriter(Write write, std::chrono::milliseconds spacing)
    : write_(std::move(write)), spacing_(spacing), thread_([this] { run(); }) {}

ProgressWriter::~ProgressWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // The join waits for any value still pending, because run() returns only once the slot is
    // empty.
    thread_.join();
}

void ProgressWriter::post(const QString& uuid, int percent) {
    {
        std::lock_guard lock(mutex_);
        pending_ = std::make_pair(uuid, percent);
    }
    wake_.notify_all();
}

void ProgressWriter::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || pending_.has_value(); });
        if (!pending_) {
            return; // stopping, everything written
        }
        const auto [uuid, percent] = *pending_;
        pending_.reset();
        lock.unlock();
        write_(uuid, percent);
        lock.lock();
        // The spacing is skipped at the end: the last value is written at once.
        wake_.wait_for(lock, spacing_, [this] { return stopping_; });
    }
}
