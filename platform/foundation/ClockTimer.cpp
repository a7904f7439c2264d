/*
 * Wraps a QTimer so timers follow Clock. A timer started while the clock runs free uses the real
 * QTimer; one started while the clock is fixed is entered into a shared registry with a due time
 * and a start order instead. Clock::advanceForTesting drives runDueUntil, which fires registered
 * timers one at a time in due order and moves the fixed clock to each due time. The registry mutex
 * guards every timer's waiting_, due_ and order_ as well as the list.
 */
#include "platform/foundation/ClockTimer.h"

#include "platform/foundation/Clock.h"

#include <QPointer>
#include <QThread>

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

// The timers started while the clock was fixed.
struct Registry {
    std::mutex mutex;
    std::vector<ClockTimer*> timers;
    // Breaks ties between equal due times, so timers fire in the order they were started or
    // rescheduled.
    quint64 nextOrder = 0;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

} // namespace

ClockTimer::ClockTimer(QObject* parent) : QObject(parent) {
    real_.setParent(this);
    connect(&real_, &QTimer::timeout, this, [this] {
        // A one-shot QTimer stops itself; the timer counts as stopped before it fires.
        fire();
    });
}

// Removing itself keeps runDueUntil from reaching a deleted timer.
ClockTimer::~ClockTimer() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.timers.erase(std::remove(r.timers.begin(), r.timers.end(), this), r.timers.end());
}

void ClockTimer::setInterval(std::chrono::milliseconds interval) {
    // Negative intervals are clamped to zero.
    interval_ = std::max(interval, std::chrono::milliseconds(0));
}

void ClockTimer::start() {
    // Stopping first cancels any pending run, so a restarted timer fires once, counted from the
    // new start.
    stop();
    if (Clock::isFixedForTesting()) {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        waiting_ = true;
        due_ = Clock::now().addMSecs(interval_.count());
        order_ = r.nextOrder++;
        // A timer restarted while it is already listed is not added twice.
        if (std::find(r.timers.begin(), r.timers.end(), this) == r.timers.end()) {
            r.timers.push_back(this);
        }
        return;
    }
    real_.setSingleShot(singleShot_);
    real_.setInterval(interval_);
    real_.start();
}

void ClockTimer::stop() {
    real_.stop();
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    waiting_ = false;
}

bool ClockTimer::isActive() const {
    if (real_.isActive()) {
        return true;
    }
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return waiting_;
}

void ClockTimer::fire() {
    emit timeout();
}

void ClockTimer::singleShot(std::chrono::milliseconds delay, QObject* context,
                            std::function<void()> action) {
    auto* timer = new ClockTimer(context);
    timer->setSingleShot(true);
    timer->setInterval(delay);
    // deleteLater rather than delete, because the timer is still emitting timeout when this runs.
    connect(timer, &ClockTimer::timeout, timer, [timer, action = std::move(action)] {
        timer->deleteLater();
        action();
    });
    timer->start();
}

void ClockTimer::runDueUntil(const QDateTime& target) {
    Registry& r = registry();
    for (;;) {
        // A QPointer, so a timer deleted after the lock is released is not fired.
        QPointer<ClockTimer> next;
        {
            std::lock_guard lock(r.mutex);
            ClockTimer* earliest = nullptr;
            for (ClockTimer* timer : r.timers) {
                // A timer due exactly at the target fires; later ones wait for a further advance.
                if (!timer->waiting_ || timer->due_ > target) {
                    continue;
                }
                if (earliest == nullptr || timer->due_ < earliest->due_ ||
                    (timer->due_ == earliest->due_ && timer->order_ < earliest->order_)) {
                    earliest = timer;
                }
            }
            if (earliest == nullptr) {
                break;
            }
            // The clock only moves forward; timers that were already overdue fire without moving
            // it back.
            if (earliest->due_ > Clock::now()) {
                Clock::setNowForTesting(earliest->due_);
            }
            // Example: a repeating 100 ms timer due at t fires and is rescheduled to t+100 with a
            // fresh order, so it fires again in the same call when t+100 is still within the
            // target.
            if (earliest->singleShot_) {
                earliest->waiting_ = false;
            } else {
                // A repeating timer of no interval would never let the clock move on.
                earliest->due_ =
                    earliest->due_.addMSecs(std::max<qint64>(1, earliest->interval_.count()));
                earliest->order_ = r.nextOrder++;
            }
            next = earliest;
        }
        if (next.isNull()) {
            continue;
        }
        // A timer owned by another thread fires on that thread, and this call waits for it so
        // firing order is kept.
        if (next->thread() == QThread::currentThread()) {
            next->fire();
        } else {
            QMetaObject::invokeMethod(
                next,
                [next] {
                    if (next) {
                        next->fire();
                    }
                },
                Qt::BlockingQueuedConnection);
        }
    }
    // At the end the clock reaches the target even when no timer was due.
    if (Clock::now() < target) {
        Clock::setNowForTesting(target);
    }
}
