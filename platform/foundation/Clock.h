#pragma once

#include <QDateTime>

#include <optional>

// The present moment for everything that depends on dates and ages. Tests set it instead of
// waiting for real time to pass.
class Clock {
public:
    static QDateTime now();
    static void setNowForTesting(std::optional<QDateTime> now);
};
