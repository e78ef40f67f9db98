#include "kztraceblocktimer.h"

#include "kzerror.h"

#include <mutex>

namespace KZTrace
{
    namespace
    {
        constexpr U64 MONOTONIC_COUNTS_PER_SECOND = 1000000;
        // How long the time-stamp counter is measured against the monotonic clock.
        constexpr U64 CALIBRATION_MICROS = 20000;
        // Readings of an unmoving monotonic clock after which it counts as
        // stopped; a running one moves within a few hundred.
        constexpr U32 STOPPED_CLOCK_READINGS = 100000;

        std::mutex sCalibrationMutex; // serialises calibrations

        // Time-stamp counts per second over a short busy wait; 0 when the
        // monotonic clock stands still or runs backwards.
        U64 measureTimeStampFrequency()
        {
            const U64 startMicros = kz_monotonic_clock_micros();
            const U64 startCounts = __rdtsc();
            U64 nowMicros = startMicros;
            U32 unmovedReadings = 0;
            while (nowMicros - startMicros < CALIBRATION_MICROS)
            {
                nowMicros = kz_monotonic_clock_micros();
                if (nowMicros < startMicros) return 0;
                if (nowMicros == startMicros && ++unmovedReadings > STOPPED_CLOCK_READINGS) return 0;
            }
            return BlockTimer::countsPerSecondFrom(__rdtsc() - startCounts, nowMicros - startMicros);
        }
    }

    BlockTimerStatHandle sRootTimer("root");

    U64 BlockTimer::countsPerSecond()
    {
        if (sClockSource.load(std::memory_order_acquire) == SOURCE_UNCALIBRATED) calibrate();
        return sCPUClockFrequency.load(std::memory_order_relaxed);
    }

    U64 BlockTimer::countsPerSecondFrom(U64 counts, U64 micros)
    {
        if (micros == 0) return 0;
        return static_cast<U64>(static_cast<unsigned __int128>(counts) * MONOTONIC_COUNTS_PER_SECOND / micros);
    }

    void BlockTimer::calibrate()
    {
        std::lock_guard lock(sCalibrationMutex);
        if (sClockSource.load(std::memory_order_relaxed) != SOURCE_UNCALIBRATED) return;
        const U64 frequency = measureTimeStampFrequency();
        if (frequency != 0)
        {
            sCPUClockFrequency.store(frequency, std::memory_order_relaxed);
            sClockSource.store(SOURCE_TIME_STAMP_COUNTER, std::memory_order_release);
            return;
        }
        KZ_INFOS("FastTimers") << "The time-stamp counter could not be calibrated; block timers use the monotonic clock"
                               << KZ_ENDL;
        sCPUClockFrequency.store(MONOTONIC_COUNTS_PER_SECOND, std::memory_order_relaxed);
        sClockSource.store(SOURCE_MONOTONIC_CLOCK, std::memory_order_release);
    }

    void BlockTimer::recalibrateForTests()
    {
        std::lock_guard lock(sCalibrationMutex);
        sClockSource.store(SOURCE_UNCALIBRATED, std::memory_order_release);
        sCPUClockFrequency.store(0, std::memory_order_relaxed);
    }

    void BlockTimer::updateTimes()
    {
        BlockTimerStackRecord* record = KZThreadLocalSingletonPointer<BlockTimerStackRecord>::getInstance();
        if (!record || !record->mTimeBlock) return;
        const U64 now = getCPUClockCount64();
        BlockTimer* timer = record->mActiveTimer;
        TimeBlockAccumulator* accumulator = &record->mTimeBlock->getCurrentAccumulator();
        // The bottom timer's saved record never names the timer itself; the
        // walk ends below it, where no timer was active.
        while (timer && timer->mParentTimerData.mActiveTimer != timer)
        {
            const U64 elapsed = now - timer->mStartTime;
            timer->mStartTime = now;
            accumulator->mTotalTimeCounter += elapsed;
            accumulator->mSelfTimeCounter += elapsed - record->mChildTime;
            record->mChildTime = 0;

            record = &timer->mParentTimerData;
            if (!record->mTimeBlock) return;
            accumulator = &record->mTimeBlock->getCurrentAccumulator();
            timer = record->mActiveTimer;
            record->mChildTime += elapsed;
        }
    }

    BlockTimerStatHandle& BlockTimer::getRootTimeBlock()
    {
        return sRootTimer;
    }
}
