/*
 * Keeps the test overrides for the current time and for sleeping in process-wide guarded slots;
 * without them, now() and sleepFor() use the real clock and QThread::msleep.
 */
#include "platform/foundation/Clock.h"

#include "platform/foundation/ClockTimer.h"
#include "platform/foundation/Guarded.h"

#include <QThread>

namespace {
Guarded<std::optional<QDateTime>>& override() {
    static Guarded<std::optional<QDateTime>> value;
    return value;
}
Guarded<std::function<void(int)>>& sleeperSlot() {
    static Guarded<std::function<void(int)>> slot;
    return slot;
}
} // namespace

QDateTime Clock::now() {
    const auto fixed = override().get();
    return fixed ? *fixed : QDateTime::currentDateTime();
}

void Clock::setNowForTesting(std::optional<QDateTime> now) {
    override().set(std::move(now));
}

bool Clock::isFixedForTesting() {
    return override().get().has_value();
}

// Fixing the clock first keeps now() stable while runDueUntil fires the due timers and moves the
// clock on to the target.
void Clock::advanceForTesting(std::chrono::milliseconds step) {
    if (!isFixedForTesting()) {
        setNowForTesting(QDateTime::currentDateTime());
    }
    ClockTimer::runDueUntil(now().addMSecs(step.count()));
}

void Clock::sleepFor(int milliseconds) {
    if (const auto sleeper = sleeperSlot().get()) {
        sleeper(milliseconds);
        return;
    }
    // Zero or negative waits return at once without sleeping.
    if (milliseconds > 0) {
        QThread::msleep(static_cast<unsigned long>(milliseconds));
    }
}

void Clock::setSleeperForTesting(std::function<void(int milliseconds)> sleeper) {
    sleeperSlot().set(std::move(sleeper));
}
