// The client's clock: microsecond counts, the running total time, sleeping,
// the elapsed-and-expiry timer KZTimer and a few date helpers.
//
// Elapsed times, expiries and the advance of totalTime() come from the
// monotonic clock, so setting the system clock back or forward never makes a
// timer jump; the wall clock is read only where a date is wanted (the start of
// totalTime(), time_corrected(), is_daylight_savings()).
#pragma once

#include "kzstdtypes.h"

#include <ctime>
#include <memory>
#include <string>

// Replaces the clock sources of every reading below; a null function restores
// that real clock. Both return microseconds: the monotonic one from an
// arbitrary origin, the wall one since the Unix epoch. Tests install a fake.
void kz_set_clock_hooks(U64 (*monotonicMicros)(), U64 (*wallMicros)());
U64 kz_monotonic_clock_micros();
U64 kz_wall_clock_micros();

// Clock counts are monotonic microseconds: 1,000,000 counts per second.
struct KZTimerInfo
{
    F64 mCountsPerSecond = 0.0;
    F64 mSecondsPerCount = 0.0;
    F64 mTotalScale = 0.0;       // accumulated counts to totalTime() microseconds
    U64 mTotalCount = 0;         // accumulated total time in counts
    U64 mLastCount = 0;          // clock count at the previous totalTime()
};

// The process-wide record (zero until the first timer or totalTime()).
KZTimerInfo& get_timer_info();
// Sets its counts-per-second fields when they are still unset.
void kz_init_timer_frequencies();

// Test-only: zeroes the timer information and gUTCOffset, so that the next
// totalTime() starts again from the (fake) wall clock.
void kz_reset_timer_info_for_tests();

U64 get_clock_count();

// Microseconds: the wall-clock time since the epoch at the first call, then
// advanced by the monotonic clock only, so it never goes backwards.
U64 totalTime();

// Sleeps the calling thread, resuming after signals for the time left.
void ms_sleep(U32 ms);
// The first request ms_sleep makes, and the next one after a signal cut it
// short with 'remainder' left (false: stop sleeping). Exposed for tests.
timespec ms_sleep_request(U32 ms);
bool ms_sleep_next_request(const timespec& previous, timespec& remainder);

// Seconds the server's clock is ahead of this machine's; set at login.
extern S32 gUTCOffset;

// Now in whole seconds since the epoch, as the server sees it.
time_t time_corrected();

// Whether the local time zone is in daylight-saving time now.
bool is_daylight_savings();

// The world's standard time (US Pacific) of a UTC time, broken down; pass
// is_daylight_savings() as 'daylight'. Returned by value, unlike gmtime().
std::tm utc_to_pacific_time(time_t utcTime, bool daylight);

// "hhh:mm:ss:ff.cc": hours, minutes, seconds, frames at 24 per second and
// hundredths of a frame, each taken from the whole count.
void microsecondsToTimecodeString(U64 microseconds, std::string& out);

// A high-resolution timer for elapsed times and expiries; one thread at a time.
class KZTimer
{
public:
    KZTimer();

    void reset();

    F64 getElapsedTimeF64() const;
    F32 getElapsedTimeF32() const;
    F64 getElapsedTimeAndResetF64();
    F32 getElapsedTimeAndResetF32();

    void setTimerExpirySec(F32 seconds);
    F32 getRemainingTimeF32() const;
    bool hasExpired() const;
    // When expired, re-arms to 'seconds' from now (not from the old expiry).
    bool checkExpirationAndReset(F32 seconds);

    static U64 getTotalTime();
    static F64 getTotalSeconds();
    static U64 getCurrentClockCount();
    static bool knownBadTimer();

    // The global timer started with the common library.
    static void initClass();
    static void cleanupClass();
    // Seconds since initClass(), or 0 without a global timer.
    static F64 getElapsedSeconds();

    static std::unique_ptr<KZTimer> sTimer;

private:
    U64 mLastClockCount = 0;
    U64 mExpirationTicks = 0; // 0: expired
    bool mStarted = false;
};
