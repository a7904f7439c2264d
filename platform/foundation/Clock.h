#pragma once

#include <QDateTime>

#include <chrono>
#include <functional>
#include <optional>

// The present moment for everything that depends on dates, ages and timers (ClockTimer).
// Tests set it instead of waiting for real time to pass.
class Clock {
public:
    static QDateTime now();
    static void setNowForTesting(std::optional<QDateTime> now);
    static bool isFixedForTesting();
    // Moves the fixed clock on by `step` (fixing it at the present moment first when it runs
    // free), firing on the way every ClockTimer that comes due, in order.
    static void advanceForTesting(std::chrono::milliseconds step);

    // Waits that many milliseconds on the calling thread. With a sleeper set for testing, the
    // sleeper is called instead and no real time passes.
    static void sleepFor(int milliseconds);
    static void setSleeperForTesting(std::function<void(int milliseconds)> sleeper);
};
