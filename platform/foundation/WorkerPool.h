#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// A fixed set of threads that run queued work in the order it came. Work still queued when the
// pool goes is dropped unrun; work already running is finished before the destructor returns,
// so nothing it touches may go before the pool.
class WorkerPool {
public:
    explicit WorkerPool(unsigned threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void submit(std::function<void()> work);
    unsigned size() const { return static_cast<unsigned>(threads_.size()); }

    // Every core the process may run on, at least one.
    static unsigned availableCores();

private:
    void serve();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::vector<std::jthread> threads_;
};
