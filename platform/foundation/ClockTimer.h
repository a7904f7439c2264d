#pragma once

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

// A timer measured on Clock. With the real clock it is a QTimer of the thread it lives on (it
// keeps firing while a modal alert runs its own loop). While a test has fixed the clock, a
// started timer is due at the fixed moment plus its interval and fires only when the test
// moves the clock past that moment (Clock::advanceForTesting): timers fire in the order they
// are due, each with the clock standing at its due moment, so minutes of countdowns run in a
// test at once and in the order real time would give.
class ClockTimer : public QObject {
    Q_OBJECT
public:
    explicit ClockTimer(QObject* parent = nullptr);
    ~ClockTimer() override;

    void setInterval(std::chrono::milliseconds interval);
    std::chrono::milliseconds interval() const { return interval_; }
    void setSingleShot(bool singleShot) { singleShot_ = singleShot; }
    bool isSingleShot() const { return singleShot_; }

    // Starts the interval from now (again, when the timer runs).
    void start();
    void stop();
    bool isActive() const;

    // Runs `action` once, `delay` from now, on the thread of `context`, unless `context` is
    // gone by then. Called on the context's thread.
    static void singleShot(std::chrono::milliseconds delay, QObject* context,
                           std::function<void()> action);

signals:
    void timeout();

private:
    friend class Clock;
    // Fires every timer due up to `target` in order, moving the fixed clock along.
    static void runDueUntil(const QDateTime& target);
    void fire();

    QTimer real_;
    std::chrono::milliseconds interval_{0};
    bool singleShot_ = false;
    // Guarded by the registry's lock.
    bool waiting_ = false;
    QDateTime due_;
    quint64 order_ = 0;
};
