#include "kztimer.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <mutex>

S32 gUTCOffset = 0;

std::unique_ptr<KZTimer> KZTimer::sTimer;

namespace
{
    constexpr F64 COUNTS_PER_SECOND = 1000000.0;
    constexpr F64 SECONDS_PER_COUNT = 0.000001;
    constexpr long NANOS_PER_MILLI = 1000000;

    U64 readClock(clockid_t clock)
    {
        timespec now{};
        clock_gettime(clock, &now);
        if (now.tv_sec < 0) return 0;
        return static_cast<U64>(now.tv_sec) * 1000000u + static_cast<U64>(now.tv_nsec) / 1000u;
    }

    U64 realMonotonicMicros() { return readClock(CLOCK_MONOTONIC); }
    U64 realWallMicros() { return readClock(CLOCK_REALTIME); }

    // Read from any thread; replaced only by tests.
    std::atomic<U64 (*)()> sMonotonicClock{&realMonotonicMicros};
    std::atomic<U64 (*)()> sWallClock{&realWallMicros};

    // Guards the writes to the timer information (totalTime() may be called
    // from any thread).
    std::mutex sTimerInfoMutex;

    void setFrequencies(KZTimerInfo& info)
    {
        info.mCountsPerSecond = COUNTS_PER_SECOND;
        info.mSecondsPerCount = SECONDS_PER_COUNT;
        info.mTotalScale = 1.0;
    }

    // Seconds to clock counts, rounded through float as the callers' unit
    // is; negative and NaN give 0, huge values saturate.
    U64 secondsToCounts(F32 seconds)
    {
        const F32 counts = static_cast<F32>(seconds * get_timer_info().mCountsPerSecond);
        if (!(counts > 0.f)) return 0;
        if (counts >= static_cast<F32>(std::numeric_limits<U64>::max())) return std::numeric_limits<U64>::max();
        return static_cast<U64>(counts);
    }

    U64 saturatingAdd(U64 a, U64 b)
    {
        return a > std::numeric_limits<U64>::max() - b ? std::numeric_limits<U64>::max() : a + b;
    }

    bool isShorter(const timespec& a, const timespec& b)
    {
        return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
    }
}

void kz_set_clock_hooks(U64 (*monotonicMicros)(), U64 (*wallMicros)())
{
    sMonotonicClock.store(monotonicMicros ? monotonicMicros : &realMonotonicMicros);
    sWallClock.store(wallMicros ? wallMicros : &realWallMicros);
}

U64 kz_monotonic_clock_micros()
{
    return sMonotonicClock.load(std::memory_order_relaxed)();
}

U64 kz_wall_clock_micros()
{
    return sWallClock.load(std::memory_order_relaxed)();
}

KZTimerInfo& get_timer_info()
{
    static KZTimerInfo info;
    return info;
}

void kz_reset_timer_info_for_tests()
{
    std::lock_guard lock(sTimerInfoMutex);
    get_timer_info() = KZTimerInfo{};
    gUTCOffset = 0;
}

void kz_init_timer_frequencies()
{
    std::lock_guard lock(sTimerInfoMutex);
    KZTimerInfo& info = get_timer_info();
    if (info.mCountsPerSecond == 0.0) setFrequencies(info);
}

U64 get_clock_count()
{
    return kz_monotonic_clock_micros();
}

U64 totalTime()
{
    std::lock_guard lock(sTimerInfoMutex);
    KZTimerInfo& info = get_timer_info();
    const U64 now = get_clock_count();
    if (info.mTotalCount == 0 || info.mTotalScale == 0.0)
    {
        setFrequencies(info);
        // Anchored once to the date; from here on only the monotonic clock
        // moves it.
        info.mTotalCount = kz_wall_clock_micros();
    }
    else if (now > info.mLastCount)
    {
        info.mTotalCount += now - info.mLastCount;
    }
    info.mLastCount = now;
    return static_cast<U64>(static_cast<F64>(info.mTotalCount) * info.mTotalScale);
}

timespec ms_sleep_request(U32 ms)
{
    timespec request{};
    request.tv_sec = static_cast<time_t>(ms / 1000);
    request.tv_nsec = static_cast<long>(ms % 1000) * NANOS_PER_MILLI;
    return request;
}

bool ms_sleep_next_request(const timespec& previous, timespec& remainder)
{
    if (isShorter(remainder, previous)) return true;
    // The clock is too coarse to show progress: shrink the request ourselves
    // so that a stream of signals cannot keep us asleep for ever.
    if (remainder.tv_nsec > NANOS_PER_MILLI)
    {
        remainder.tv_nsec -= NANOS_PER_MILLI;
    }
    else if (remainder.tv_sec == 0)
    {
        return false;
    }
    else if (remainder.tv_nsec > 0)
    {
        remainder.tv_nsec = 0;
    }
    else
    {
        remainder.tv_sec -= 1;
        remainder.tv_nsec = 1000 * NANOS_PER_MILLI - NANOS_PER_MILLI;
    }
    return true;
}

void ms_sleep(U32 ms)
{
    if (ms == 0) return;
    timespec request = ms_sleep_request(ms);
    timespec remainder{};
    while (nanosleep(&request, &remainder) == -1 && errno == EINTR)
    {
        if (!ms_sleep_next_request(request, remainder)) return;
        request = remainder;
    }
}

time_t time_corrected()
{
    return static_cast<time_t>(kz_wall_clock_micros() / 1000000u) + gUTCOffset;
}

bool is_daylight_savings()
{
    const time_t now = static_cast<time_t>(kz_wall_clock_micros() / 1000000u);
    std::tm local{};
    if (!localtime_r(&now, &local)) return false;
    return local.tm_isdst > 0;
}

std::tm utc_to_pacific_time(time_t utcTime, bool daylight)
{
    const time_t pacific = utcTime - (daylight ? 25200 : 28800);
    std::tm broken{};
    gmtime_r(&pacific, &broken);
    return broken;
}

void microsecondsToTimecodeString(U64 microseconds, std::string& out)
{
    const U32 hours = static_cast<U32>(microseconds / 3600000000ull);
    const U32 minutes = static_cast<U32>(microseconds / 60000000ull % 60);
    const U32 seconds = static_cast<U32>(microseconds / 1000000ull % 60);
    const U32 frames = static_cast<U32>(microseconds / 41667ull % 24);
    const U32 hundredths = static_cast<U32>(microseconds / 42ull % 100);
    char buffer[40];
    std::snprintf(buffer, sizeof(buffer), "%3.3u:%2.2u:%2.2u:%2.2u.%2.2u", hours, minutes, seconds, frames,
                  hundredths);
    out = buffer;
}

KZTimer::KZTimer()
{
    kz_init_timer_frequencies();
    mStarted = true;
    mLastClockCount = get_clock_count();
}

void KZTimer::reset()
{
    mLastClockCount = get_clock_count();
    mExpirationTicks = 0;
}

F64 KZTimer::getElapsedTimeF64() const
{
    const U64 now = get_clock_count();
    if (now < mLastClockCount) return 0.0;
    return static_cast<F64>(now - mLastClockCount) * get_timer_info().mSecondsPerCount;
}

F32 KZTimer::getElapsedTimeF32() const
{
    return static_cast<F32>(getElapsedTimeF64());
}

F64 KZTimer::getElapsedTimeAndResetF64()
{
    const U64 now = get_clock_count();
    const F64 elapsed =
        now < mLastClockCount ? 0.0 : static_cast<F64>(now - mLastClockCount) * get_timer_info().mSecondsPerCount;
    mLastClockCount = now;
    return elapsed;
}

F32 KZTimer::getElapsedTimeAndResetF32()
{
    return static_cast<F32>(getElapsedTimeAndResetF64());
}

void KZTimer::setTimerExpirySec(F32 seconds)
{
    mExpirationTicks = saturatingAdd(get_clock_count(), secondsToCounts(seconds));
}

F32 KZTimer::getRemainingTimeF32() const
{
    const U64 now = get_clock_count();
    if (mExpirationTicks < now) return 0.f;
    return static_cast<F32>(static_cast<F64>(mExpirationTicks - now) * get_timer_info().mSecondsPerCount);
}

bool KZTimer::hasExpired() const
{
    return get_clock_count() >= mExpirationTicks;
}

bool KZTimer::checkExpirationAndReset(F32 seconds)
{
    const U64 now = get_clock_count();
    if (now < mExpirationTicks) return false;
    mExpirationTicks = saturatingAdd(now, secondsToCounts(seconds));
    return true;
}

U64 KZTimer::getTotalTime()
{
    return totalTime();
}

F64 KZTimer::getTotalSeconds()
{
    return static_cast<F64>(totalTime()) / 1000000.0;
}

U64 KZTimer::getCurrentClockCount()
{
    return get_clock_count();
}

bool KZTimer::knownBadTimer()
{
    return false;
}

void KZTimer::initClass()
{
    if (!sTimer) sTimer = std::make_unique<KZTimer>();
}

void KZTimer::cleanupClass()
{
    sTimer.reset();
}

F64 KZTimer::getElapsedSeconds()
{
    return sTimer ? sTimer->getElapsedTimeF64() : 0.0;
}
