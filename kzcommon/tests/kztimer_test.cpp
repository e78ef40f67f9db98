#include "kztimer.h"

#include "kzfakeclock.h"
#include "kzfatalhook.h"
#include "kzscopedtimezone.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

using kztest::KZFakeClock;

namespace
{
    constexpr time_t START_WALL_SECONDS = static_cast<time_t>(KZFakeClock::START_WALL_MICROS / 1000000);
}

TEST(KZTimer, ClockCountsAreMonotonicMicroseconds)
{
    KZFakeClock clock;
    EXPECT_EQ(get_clock_count(), KZFakeClock::START_MONOTONIC_MICROS);
    EXPECT_EQ(KZTimer::getCurrentClockCount(), KZFakeClock::START_MONOTONIC_MICROS);
    clock.advanceMicros(7);
    EXPECT_EQ(get_clock_count(), KZFakeClock::START_MONOTONIC_MICROS + 7);
    EXPECT_EQ(get_timer_info().mCountsPerSecond, 1000000.0);
    EXPECT_EQ(get_timer_info().mSecondsPerCount, 0.000001);
}

TEST(KZTimer, FreshTimerHasExpiredWithNothingRemaining)
{
    KZFakeClock clock;
    KZTimer timer;
    EXPECT_TRUE(timer.hasExpired());
    EXPECT_EQ(timer.getRemainingTimeF32(), 0.f);
    EXPECT_FALSE(KZTimer::knownBadTimer());
}

TEST(KZTimer, MeasuresElapsedTimeAndResets)
{
    KZFakeClock clock;
    KZTimer timer;
    clock.advance(1.5);
    EXPECT_DOUBLE_EQ(timer.getElapsedTimeF64(), 1.5);
    EXPECT_FLOAT_EQ(timer.getElapsedTimeF32(), 1.5f);
    EXPECT_DOUBLE_EQ(timer.getElapsedTimeAndResetF64(), 1.5);
    EXPECT_DOUBLE_EQ(timer.getElapsedTimeF64(), 0.0);
    clock.advance(0.25);
    EXPECT_FLOAT_EQ(timer.getElapsedTimeAndResetF32(), 0.25f);
    clock.advance(2.0);
    timer.reset();
    EXPECT_DOUBLE_EQ(timer.getElapsedTimeF64(), 0.0);
    EXPECT_TRUE(timer.hasExpired());
}

TEST(KZTimer, ExpiresAfterTheGivenSeconds)
{
    KZFakeClock clock;
    KZTimer timer;
    timer.setTimerExpirySec(2.f);
    EXPECT_FALSE(timer.hasExpired());
    EXPECT_FLOAT_EQ(timer.getRemainingTimeF32(), 2.f);
    clock.advance(1.25);
    EXPECT_FLOAT_EQ(timer.getRemainingTimeF32(), 0.75f);
    clock.advance(0.75);
    EXPECT_TRUE(timer.hasExpired()); // at the expiry tick itself
    EXPECT_EQ(timer.getRemainingTimeF32(), 0.f);
    clock.advance(10.0);
    EXPECT_EQ(timer.getRemainingTimeF32(), 0.f);

    timer.setTimerExpirySec(-3.f); // a past expiry is simply expired
    EXPECT_TRUE(timer.hasExpired());
}

TEST(KZTimer, CheckExpirationAndResetRearmsFromNowOnlyOnceExpired)
{
    KZFakeClock clock;
    KZTimer timer;
    timer.setTimerExpirySec(2.f);
    clock.advance(1.0);
    EXPECT_FALSE(timer.checkExpirationAndReset(2.f));
    EXPECT_FLOAT_EQ(timer.getRemainingTimeF32(), 1.f); // expiry left as it was

    clock.advance(1.5); // half a second past the expiry
    EXPECT_TRUE(timer.checkExpirationAndReset(2.f));
    EXPECT_FLOAT_EQ(timer.getRemainingTimeF32(), 2.f); // from the call, not from the old expiry
    EXPECT_DOUBLE_EQ(timer.getElapsedTimeF64(), 2.5); // start untouched
}

TEST(KZTimer, SteppingTheWallClockBackMovesNoTimer)
{
    KZFakeClock clock;
    KZTimer timer;
    timer.setTimerExpirySec(5.f);
    const U64 totalBefore = totalTime();
    const U64 countBefore = get_clock_count();

    clock.advance(1.0);
    clock.setWallBack(3600.0);
    clock.advance(1.0);

    EXPECT_DOUBLE_EQ(timer.getElapsedTimeF64(), 2.0);
    EXPECT_FLOAT_EQ(timer.getRemainingTimeF32(), 3.f);
    EXPECT_EQ(get_clock_count() - countBefore, 2000000u);
    EXPECT_EQ(totalTime(), totalBefore + 2000000u);
    clock.setWallBack(86400.0);
    EXPECT_EQ(totalTime(), totalBefore + 2000000u);
    // Dates do follow the wall clock.
    EXPECT_EQ(time_corrected(), START_WALL_SECONDS + 2 - 3600 - 86400);
}

TEST(KZTimer, TotalTimeStartsAtTheWallClockAndGrowsMonotonically)
{
    KZFakeClock clock;
    EXPECT_EQ(totalTime(), KZFakeClock::START_WALL_MICROS);
    EXPECT_EQ(KZTimer::getTotalTime(), KZFakeClock::START_WALL_MICROS);
    EXPECT_DOUBLE_EQ(KZTimer::getTotalSeconds(), static_cast<F64>(START_WALL_SECONDS));
    clock.advanceMicros(250);
    EXPECT_EQ(totalTime(), KZFakeClock::START_WALL_MICROS + 250);
}

TEST(KZTimer, GlobalTimerCountsFromInitClass)
{
    KZFakeClock clock;
    KZTimer::cleanupClass();
    EXPECT_EQ(KZTimer::getElapsedSeconds(), 0.0);
    KZTimer::initClass();
    clock.advance(3.0);
    KZTimer::initClass(); // keeps the running timer
    clock.advance(1.0);
    EXPECT_DOUBLE_EQ(KZTimer::getElapsedSeconds(), 4.0);
    KZTimer::cleanupClass();
    EXPECT_EQ(KZTimer::getElapsedSeconds(), 0.0);
}

TEST(KZTimer, MsSleepRequestSplitsSecondsAndNanoseconds)
{
    struct Case
    {
        U32 ms;
        time_t seconds;
        long nanoseconds;
    };
    const Case cases[] = {{0, 0, 0}, {1, 0, 1000000}, {999, 0, 999000000}, {1000, 1, 0}, {1500, 1, 500000000},
                          {65001, 65, 1000000}};
    for (const Case& c : cases)
    {
        const timespec request = ms_sleep_request(c.ms);
        EXPECT_EQ(request.tv_sec, c.seconds) << c.ms;
        EXPECT_EQ(request.tv_nsec, c.nanoseconds) << c.ms;
    }
}

TEST(KZTimer, MsSleepAfterASignalShrinksARemainderThatMadeNoProgress)
{
    struct Case
    {
        const char* what;
        timespec previous;
        timespec remainder;
        bool goOn;
        timespec next;
    };
    const Case cases[] = {
        {"progress: the remainder as it is", {1, 500000000}, {1, 200000000}, true, {1, 200000000}},
        {"no progress: one millisecond less", {1, 500000000}, {1, 500000000}, true, {1, 499000000}},
        {"no progress below a millisecond: stop", {0, 800000}, {0, 800000}, false, {0, 800000}},
        {"no progress, whole seconds left: drop the fraction", {2, 700000}, {2, 700000}, true, {2, 0}},
        {"no progress on whole seconds: one millisecond less", {2, 0}, {2, 0}, true, {1, 999000000}},
    };
    for (const Case& c : cases)
    {
        timespec remainder = c.remainder;
        EXPECT_EQ(ms_sleep_next_request(c.previous, remainder), c.goOn) << c.what;
        EXPECT_EQ(remainder.tv_sec, c.next.tv_sec) << c.what;
        EXPECT_EQ(remainder.tv_nsec, c.next.tv_nsec) << c.what;
    }
}

TEST(KZTimer, MsSleepOfZeroReturnsAtOnce)
{
    const auto before = std::chrono::steady_clock::now();
    ms_sleep(0);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(100));
}

TEST(KZTimer, TimeCorrectedAddsTheServerOffset)
{
    KZFakeClock clock;
    EXPECT_EQ(gUTCOffset, 0);
    EXPECT_EQ(time_corrected(), START_WALL_SECONDS);
    gUTCOffset = -90;
    clock.advance(0.999); // whole seconds only
    EXPECT_EQ(time_corrected(), START_WALL_SECONDS - 90);
}

TEST(KZTimer, DaylightSavingsFollowsTheLocalZoneAndTheWallClock)
{
    KZFakeClock clock; // 1 May
    {
        kztest::KZScopedTimeZone zone("PST8PDT,M3.2.0,M11.1.0");
        EXPECT_TRUE(is_daylight_savings());
        clock.setWallBack(120 * 86400.0); // early January
        EXPECT_FALSE(is_daylight_savings());
    }
    kztest::KZScopedTimeZone zone("UTC0");
    clock.advance(120 * 86400.0);
    EXPECT_FALSE(is_daylight_savings());
}

TEST(KZTimer, PacificTimeIsUtcShiftedBySevenOrEightHours)
{
    struct Case
    {
        time_t utc;
        bool daylight;
        time_t shift;
        int year, month, day, hour;
    };
    const Case cases[] = {
        {START_WALL_SECONDS, false, 28800, 2024, 4, 1, 4},
        {START_WALL_SECONDS, true, 25200, 2024, 4, 1, 5},
        {1704067200 /* 2024-01-01T00:00Z */, false, 28800, 2023, 11, 31, 16},
    };
    for (const Case& c : cases)
    {
        const std::tm pacific = utc_to_pacific_time(c.utc, c.daylight);
        const time_t shifted = c.utc - c.shift;
        std::tm expected{};
        gmtime_r(&shifted, &expected);
        EXPECT_EQ(timegm(const_cast<std::tm*>(&pacific)), timegm(&expected)) << c.utc;
        EXPECT_EQ(pacific.tm_year + 1900, c.year);
        EXPECT_EQ(pacific.tm_mon, c.month);
        EXPECT_EQ(pacific.tm_mday, c.day);
        EXPECT_EQ(pacific.tm_hour, c.hour);
        EXPECT_EQ(pacific.tm_isdst, 0);
    }
}

TEST(KZTimer, TimecodeTakesEveryFieldFromTheWholeCount)
{
    struct Case
    {
        U64 microseconds;
        const char* text;
    };
    const Case cases[] = {
        {0, "000:00:00:00.00"},
        {3723500000ull, "001:02:03:11.61"},
        {3603547123456ull, "1000:59:07:07.34"},
        {~0ull, "829128280:01:49:13.00"}, // hours kept to 32 bits
    };
    for (const Case& c : cases)
    {
        std::string out = "previous contents";
        microsecondsToTimecodeString(c.microseconds, out);
        EXPECT_EQ(out, c.text) << c.microseconds;
    }
}

TEST(KZFakeClock, RestoresTheRealClocks)
{
    {
        KZFakeClock clock;
        EXPECT_EQ(kz_wall_clock_micros(), KZFakeClock::START_WALL_MICROS);
    }
    const auto real = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
    const S64 wall = static_cast<S64>(kz_wall_clock_micros());
    EXPECT_LT(std::llabs(wall - real), 5 * 1000000);
    // Timer state was reset onto the real clock: no leftover from the fake one.
    EXPECT_LT(std::llabs(static_cast<S64>(totalTime()) - real), 5 * 1000000);
}

TEST(KZFakeClockDeathTest, OnlyOneAtATime)
{
    EXPECT_DEATH(
        {
            kztest::installFatalHook();
            KZFakeClock first;
            KZFakeClock second;
        },
        "FATAL: ASSERT");
}
