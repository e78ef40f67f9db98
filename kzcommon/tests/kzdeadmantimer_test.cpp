#include "kzdeadmantimer.h"

#include "kzfakeclock.h"
#include "kztimer.h"

#include <gtest/gtest.h>

using kztest::KZFakeClock;

namespace
{
    constexpr U64 SECOND = 1000000;

    struct Report
    {
        F64 started = -1.0;
        F64 stopped = -1.0;
        U64 events = 999;
        U64 userCPU = 999;
        U64 systemCPU = 999;
    };

    bool isExpired(KZDeadmanTimer& timer, U64 now, Report& report)
    {
        return timer.isExpired(now, report.started, report.stopped, report.events, report.userCPU, report.systemCPU);
    }
}

TEST(KZDeadmanTimer, ALateEventEndsTheActivityWithoutBeingCounted)
{
    KZFakeClock clock;
    KZDeadmanTimer timer(2.0, false);
    const U64 t = get_clock_count();
    timer.start(t);
    timer.ringBell(t + SECOND, 3);                      // counted; the end moves to t+3 s
    timer.ringBell(t + 3 * SECOND + SECOND / 2, 5);     // after the end: ends it, not counted

    Report report;
    ASSERT_TRUE(isExpired(timer, t + 4 * SECOND, report));
    EXPECT_DOUBLE_EQ(report.started, static_cast<F64>(t) * 0.000001);
    EXPECT_DOUBLE_EQ(report.stopped, static_cast<F64>(t + SECOND) * 0.000001);
    EXPECT_EQ(report.events, 3u);
    EXPECT_EQ(report.userCPU, 0u);
    EXPECT_EQ(report.systemCPU, 0u);

    // Reported once only; the outputs are left alone.
    Report untouched;
    EXPECT_FALSE(isExpired(timer, t + 5 * SECOND, untouched));
    EXPECT_EQ(untouched.events, 999u);
    EXPECT_EQ(untouched.started, -1.0);
}

TEST(KZDeadmanTimer, ZeroMeansNowOnTheClock)
{
    KZFakeClock clock;
    KZDeadmanTimer timer(2.0, false);
    const U64 t = get_clock_count();
    timer.start(0);
    clock.advance(1.0);
    timer.ringBell(0, 2);
    clock.advance(1.5);

    Report report;
    EXPECT_FALSE(isExpired(timer, 0, report)); // quiet for 1.5 s of 2
    EXPECT_EQ(report.events, 999u);
    clock.advance(0.5);
    ASSERT_TRUE(isExpired(timer, 0, report)); // quiet for the whole horizon
    EXPECT_DOUBLE_EQ(report.started, static_cast<F64>(t) * 0.000001);
    EXPECT_DOUBLE_EQ(report.stopped - report.started, 1.0);
    EXPECT_EQ(report.events, 2u);
}

TEST(KZDeadmanTimer, IdleTimerIgnoresEventsAndReportsNothing)
{
    KZFakeClock clock;
    KZDeadmanTimer timer(1.0, false);
    timer.ringBell(0, 4);
    Report report;
    EXPECT_FALSE(isExpired(timer, 0, report));
    clock.advance(10.0);
    EXPECT_FALSE(isExpired(timer, 0, report));

    // A new start clears the count of the previous activity.
    timer.start(0);
    timer.ringBell(0, 4);
    clock.advance(2.0);
    ASSERT_TRUE(isExpired(timer, 0, report));
    EXPECT_EQ(report.events, 4u);
    timer.start(0);
    clock.advance(2.0);
    ASSERT_TRUE(isExpired(timer, 0, report));
    EXPECT_EQ(report.events, 0u);
}

TEST(KZDeadmanTimer, NegativeHorizonEndsAtTheFirstEvent)
{
    KZFakeClock clock;
    KZDeadmanTimer timer(-5.0, false);
    timer.start(0);
    timer.ringBell(0, 1);
    Report report;
    ASSERT_TRUE(isExpired(timer, 0, report));
    EXPECT_EQ(report.events, 0u);
}

TEST(KZDeadmanTimer, HorizonIsRightWhenBuiltBeforeAnyTimer)
{
    KZFakeClock clock;
    kz_reset_timer_info_for_tests(); // as during static initialisation
    KZDeadmanTimer timer(2.0, false);
    timer.start(0);
    clock.advance(1.9);
    timer.ringBell(0, 1);
    Report report;
    clock.advance(1.9);
    EXPECT_FALSE(isExpired(timer, 0, report));
    clock.advance(0.1);
    ASSERT_TRUE(isExpired(timer, 0, report));
    EXPECT_EQ(report.events, 1u);
}

TEST(KZDeadmanTimer, CpuTimeCoversStartToLastEvent)
{
    KZFakeClock clock;
    KZDeadmanTimer timer(1.0, true);
    Report report;

    // No events: no CPU time, not a wrapped difference.
    timer.start(0);
    clock.advance(1.0);
    ASSERT_TRUE(isExpired(timer, 0, report));
    EXPECT_EQ(report.userCPU, 0u);
    EXPECT_EQ(report.systemCPU, 0u);

    timer.start(0);
    volatile U64 sink = 0;
    for (U64 i = 0; i < 2000000; ++i) sink = sink + i;
    timer.ringBell(0, 1);
    clock.advance(1.0);
    ASSERT_TRUE(isExpired(timer, 0, report));
    EXPECT_LT(report.userCPU, 60 * SECOND);
    EXPECT_LT(report.systemCPU, 60 * SECOND);
}
