#pragma once

#include <mutex>
#include <utility>

// A value shared between threads. Every read hands out a copy and every write replaces the
// value whole under a lock, so a reader sees either the old or the new value, never a torn one.
template <typename T> class Guarded {
public:
    Guarded() = default;
    explicit Guarded(T value) : value_(std::move(value)) {}
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    T get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }

    void set(T value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }

    Guarded& operator=(T value) {
        set(std::move(value));
        return *this;
    }

    // Runs f on the value under the lock, for read-modify-write steps.
    template <typename F> auto update(F&& f) {
        std::lock_guard lock(mutex_);
        return f(value_);
    }

private:
    mutable std::mutex mutex_;
    T value_{};
};
