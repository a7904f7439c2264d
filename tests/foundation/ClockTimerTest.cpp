#include "platform/foundation/ClockTimer.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;

class ClockTimerTest : public ::testing::Test {
protected:
    void SetUp() override { Clock::setNowForTesting(start); }
    void TearDown() override { Clock::setNowForTesting(std::nullopt); }

    qint64 elapsedMs() const { return start.msecsTo(Clock::now()); }

    const QDateTime start = QDateTime(QDate(2026, 3, 2), QTime(9, 0, 0));
};

// Timers fire in the order real time would give, each with the clock at its due moment.
TEST_F(ClockTimerTest, FixedClockFiresTimersInDueOrderAtTheirMoments) {
    QObject context;
    QStringList fired;
    ClockTimer second(&context);
    second.setInterval(1s);
    QObject::connect(&second, &ClockTimer::timeout,
                     [&] { fired << QStringLiteral("tick@%1").arg(elapsedMs()); });
    second.start();
    ClockTimer::singleShot(2500ms, &context,
                           [&] { fired << QStringLiteral("once@%1").arg(elapsedMs()); });

    Clock::advanceForTesting(999ms);
    EXPECT_TRUE(fired.isEmpty());
    Clock::advanceForTesting(2001ms);
    EXPECT_EQ(fired, (QStringList{"tick@1000", "tick@2000", "once@2500", "tick@3000"}));
    EXPECT_EQ(elapsedMs(), 3000);

    second.stop();
    EXPECT_FALSE(second.isActive());
    Clock::advanceForTesting(10s);
    EXPECT_EQ(fired.size(), 4);
}

// A timer's action may move the clock on itself (as a test's alert answerer does), restart or
// stop other timers, or go away; the outer move then carries on from there.
TEST_F(ClockTimerTest, ActionsMayAdvanceRestartAndDeleteTimers) {
    QObject context;
    QStringList fired;
    auto doomed = std::make_unique<ClockTimer>();
    doomed->setInterval(5s);
    QObject::connect(doomed.get(), &ClockTimer::timeout,
                     [&] { fired << QStringLiteral("doomed"); });
    doomed->start();
    ClockTimer restarted(&context);
    restarted.setInterval(4s);
    restarted.setSingleShot(true);
    QObject::connect(&restarted, &ClockTimer::timeout,
                     [&] { fired << QStringLiteral("restarted@%1").arg(elapsedMs()); });
    restarted.start();
    ClockTimer::singleShot(1s, &context, [&] {
        fired << QStringLiteral("nested@%1").arg(elapsedMs());
        doomed.reset();
        restarted.start();
        Clock::advanceForTesting(2s);
    });

    Clock::advanceForTesting(10s);
    EXPECT_EQ(fired, (QStringList{"nested@1000", "restarted@5000"}));
    EXPECT_EQ(elapsedMs(), 10000);
    EXPECT_FALSE(restarted.isActive());
}

// A single shot whose context is gone does nothing; with the real clock the timers are real.
TEST_F(ClockTimerTest, GoneContextsAreSkippedAndTheRealClockUsesRealTimers) {
    bool ran = false;
    {
        QObject context;
        ClockTimer::singleShot(1s, &context, [&] { ran = true; });
    }
    Clock::advanceForTesting(5s);
    EXPECT_FALSE(ran);

    Clock::setNowForTesting(std::nullopt);
    QObject context;
    int ticks = 0;
    ClockTimer timer(&context);
    timer.setInterval(5ms);
    QObject::connect(&timer, &ClockTimer::timeout, [&] { ++ticks; });
    timer.start();
    EXPECT_TRUE(timer.isActive());
    EXPECT_TRUE(RunLoop::spinUntil([&] { return ticks >= 3; }, 5000));
    timer.stop();
    EXPECT_FALSE(timer.isActive());
}
