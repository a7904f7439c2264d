#include "platform/foundation/Clock.h"

#include "platform/foundation/ClockTimer.h"
#include "platform/foundation/Guarded.h"

namespace {
Guarded<std::optional<QDateTime>>& override() {
    static Guarded<std::optional<QDateTime>> value;
    return value;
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

void Clock::advanceForTesting(std::chrono::milliseconds step) {
    if (!isFixedForTesting()) {
        setNowForTesting(QDateTime::currentDateTime());
    }
    ClockTimer::runDueUntil(now().addMSecs(step.count()));
}
