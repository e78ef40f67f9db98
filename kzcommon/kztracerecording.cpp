#include "kztracerecording.h"

#include "kzerror.h"
#include "kztracethreadrecorder.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace KZTrace
{
    namespace
    {
        constexpr F64 INFINITE = std::numeric_limits<F64>::infinity();

        // The middle value, or the mean of the two middle ones; 0 for none.
        F64 median(std::vector<F64> values)
        {
            if (values.empty()) return 0.0;
            std::sort(values.begin(), values.end());
            const size_t middle = values.size() / 2;
            if (values.size() % 2 == 1) return values[middle];
            return (values[middle - 1] + values[middle]) / 2.0;
        }

        // A stat declared after a buffer was made has no slot in it: it
        // reads as a stat without values.
        template <typename T>
        const T& slotOrEmpty(const AccumulatorBuffer<T>& buffer, size_t index)
        {
            static const T sEmpty{};
            return index < buffer.getStorageSize() ? buffer[index] : sEmpty;
        }

        template <typename T>
        const T* slotOrNull(const AccumulatorBuffer<T>* buffer, size_t index)
        {
            return buffer && index < buffer->getStorageSize() ? &(*buffer)[index] : nullptr;
        }

        template <typename T>
        bool activeHasValue(const T* active)
        {
            return active && active->hasValue();
        }

        ThreadRecorder& recorderToStartOn()
        {
            ThreadRecorder* recorder = get_thread_recorder();
            KZ_ASSERT(recorder != nullptr);
            return *recorder;
        }
    }

    // ---- Recording -------------------------------------------------------

    Recording::Recording(EPlayState state) : mBuffers(new AccumulatorBufferGroup())
    {
        setPlayState(state);
    }

    Recording::Recording(const Recording& other) : KZStopWatchControlsMixin()
    {
        *this = other;
    }

    Recording& Recording::operator=(const Recording& other)
    {
        if (this == &other) return *this;
        setPlayState(PAUSED);
        // Only gathers the other's pending data into its own group; what the
        // other reports stays the same.
        const_cast<Recording&>(other).update();
        mBuffers = other.mBuffers;
        mElapsedSeconds = other.mElapsedSeconds;
        mSamplingTimer = other.mSamplingTimer;
        setPlayState(other.getPlayState());
        return *this;
    }

    Recording::~Recording()
    {
        if (getPlayState() != STARTED) return;
        if (ThreadRecorder* recorder = get_thread_recorder()) recorder->deactivate(mBuffers.write());
    }

    void Recording::update()
    {
        if (getPlayState() != STARTED) return;
        mElapsedSeconds += mSamplingTimer.getElapsedTimeF64();
        ThreadRecorder* recorder = get_thread_recorder();
        if (recorder && mActiveBuffers && !mActiveBuffers->isCurrent())
        {
            AccumulatorBufferGroup* buffers = mBuffers.write();
            recorder->deactivate(buffers);
            mActiveBuffers = recorder->activate(buffers);
        }
        mSamplingTimer.reset();
    }

    void Recording::appendRecording(Recording& other)
    {
        update();
        other.update();
        mBuffers.write()->append(*other.mBuffers);
        mElapsedSeconds += other.mElapsedSeconds;
    }

    void Recording::handleStart()
    {
        mSamplingTimer.reset();
        mActiveBuffers = recorderToStartOn().activate(mBuffers.write());
    }

    void Recording::handleStop()
    {
        mElapsedSeconds += mSamplingTimer.getElapsedTimeF64();
        // A recorder that is gone took this recording's entry with it.
        if (ThreadRecorder* recorder = get_thread_recorder()) recorder->deactivate(mBuffers.write());
        mActiveBuffers = nullptr;
    }

    void Recording::handleReset()
    {
        // While started, what the recorder gathered so far goes down the
        // stack first, so that older recordings keep it and this one drops it.
        ThreadRecorder* recorder = get_thread_recorder();
        if (mActiveBuffers && recorder) recorder->bringUpToDate(mBuffers.write());
        mBuffers.write()->reset();
        mElapsedSeconds = 0.0;
        mSamplingTimer.reset();
    }

    void Recording::handleSplitTo(Recording& other)
    {
        mBuffers.write()->handOffTo(*other.mBuffers.write());
    }

    template <typename T>
    Recording::Sides<T> Recording::sides(const StatType<T>& stat)
    {
        update();
        const size_t index = stat.getIndex();
        const AccumulatorBufferGroup& own = *mBuffers;
        const AccumulatorBufferGroup* active = mActiveBuffers;
        if constexpr (std::is_same_v<T, CountAccumulator>)
            return {slotOrEmpty(own.mCounts, index), slotOrNull(active ? &active->mCounts : nullptr, index)};
        else if constexpr (std::is_same_v<T, SampleAccumulator>)
            return {slotOrEmpty(own.mSamples, index), slotOrNull(active ? &active->mSamples : nullptr, index)};
        else if constexpr (std::is_same_v<T, EventAccumulator>)
            return {slotOrEmpty(own.mEvents, index), slotOrNull(active ? &active->mEvents : nullptr, index)};
        else
            return {slotOrEmpty(own.mStackTimers, index), slotOrNull(active ? &active->mStackTimers : nullptr, index)};
    }

    template <typename T>
    F64 Recording::minOf(const Sides<T>& sides)
    {
        const F64 active = activeHasValue(sides.active) ? sides.active->mMin : INFINITE;
        return std::isnan(sides.own.mMin) ? active : std::min(sides.own.mMin, active);
    }

    template <typename T>
    F64 Recording::maxOf(const Sides<T>& sides)
    {
        const F64 active = activeHasValue(sides.active) ? sides.active->mMax : -INFINITE;
        return std::isnan(sides.own.mMax) ? active : std::max(sides.own.mMax, active);
    }

    template <typename T>
    F64 Recording::meanOf(const Sides<T>& sides)
    {
        if (!activeHasValue(sides.active)) return sides.own.mMean;
        // Fresh own data has no mean to lean on.
        if (std::isnan(sides.own.mMean)) return sides.active->mMean;
        const S32 count = sides.own.mNumSamples + sides.active->mNumSamples;
        const F64 weight = count > 0 ? static_cast<F64>(sides.active->mNumSamples) / count : 0.0;
        return sides.own.mMean + (sides.active->mMean - sides.own.mMean) * weight;
    }

    F64 Recording::getSum(const StatType<CountAccumulator>& stat)
    {
        const auto [own, active] = sides(stat);
        return own.mSum + (active ? active->mSum : 0.0);
    }

    F64 Recording::getPerSec(const StatType<CountAccumulator>& stat)
    {
        return getSum(stat) / mElapsedSeconds;
    }

    S32 Recording::getSampleCount(const StatType<CountAccumulator>& stat)
    {
        const auto [own, active] = sides(stat);
        return own.mNumSamples + (active ? active->mNumSamples : 0);
    }

    bool Recording::hasValue(const StatType<SampleAccumulator>& stat)
    {
        const auto [own, active] = sides(stat);
        return own.hasValue() || activeHasValue(active);
    }

    F64 Recording::getMin(const StatType<SampleAccumulator>& stat)
    {
        return minOf(sides(stat));
    }

    F64 Recording::getMax(const StatType<SampleAccumulator>& stat)
    {
        return maxOf(sides(stat));
    }

    F64 Recording::getMean(const StatType<SampleAccumulator>& stat)
    {
        return meanOf(sides(stat));
    }

    F64 Recording::getLastValue(const StatType<SampleAccumulator>& stat)
    {
        const auto [own, active] = sides(stat);
        return activeHasValue(active) ? active->mLastValue : own.mLastValue;
    }

    S32 Recording::getSampleCount(const StatType<SampleAccumulator>& stat)
    {
        const auto [own, active] = sides(stat);
        return own.mNumSamples + (activeHasValue(active) ? active->mNumSamples : 0);
    }

    bool Recording::hasValue(const StatType<EventAccumulator>& stat)
    {
        const auto [own, active] = sides(stat);
        return own.hasValue() || activeHasValue(active);
    }

    F64 Recording::getSum(const StatType<EventAccumulator>& stat)
    {
        const auto [own, active] = sides(stat);
        return own.mSum + (activeHasValue(active) ? active->mSum : 0.0);
    }

    F64 Recording::getMin(const StatType<EventAccumulator>& stat)
    {
        return minOf(sides(stat));
    }

    F64 Recording::getMax(const StatType<EventAccumulator>& stat)
    {
        return maxOf(sides(stat));
    }

    F64 Recording::getMean(const StatType<EventAccumulator>& stat)
    {
        return meanOf(sides(stat));
    }

    F64 Recording::getStandardDeviation(const StatType<EventAccumulator>& stat)
    {
        const auto [own, active] = sides(stat);
        if (!activeHasValue(active)) return std::sqrt(own.mSumOfSquares / own.mNumSamples);
        return std::sqrt(EventAccumulator::mergeSumsOfSquares(own, *active) /
                         (own.mNumSamples + active->mNumSamples));
    }

    F64 Recording::getLastValue(const StatType<EventAccumulator>& stat)
    {
        const auto [own, active] = sides(stat);
        return active ? active->mLastValue : own.mLastValue;
    }

    S32 Recording::getSampleCount(const StatType<EventAccumulator>& stat)
    {
        const auto [own, active] = sides(stat);
        return own.mNumSamples + (active ? active->mNumSamples : 0);
    }

    F64Seconds Recording::getSum(const StatType<TimeBlockAccumulator>& block)
    {
        const auto [own, active] = sides(block);
        const F64 counts = static_cast<F64>(own.mTotalTimeCounter) +
                           (active ? static_cast<F64>(active->mTotalTimeCounter) : 0.0);
        return F64Seconds(counts / static_cast<F64>(BlockTimer::countsPerSecond()));
    }

    F64Seconds Recording::getSum(const TimeBlockAccumulator::SelfTimeFacet& selfTime)
    {
        const auto [own, active] = sides<TimeBlockAccumulator>(selfTime.mBlock);
        const F64 counts = static_cast<F64>(own.mSelfTimeCounter) +
                           (active ? static_cast<F64>(active->mSelfTimeCounter) : 0.0);
        return F64Seconds(counts / static_cast<F64>(BlockTimer::countsPerSecond()));
    }

    S32 Recording::getSum(const TimeBlockAccumulator::CallCountFacet& calls)
    {
        const auto [own, active] = sides<TimeBlockAccumulator>(calls.mBlock);
        return own.mCalls + (active ? active->mCalls : 0);
    }

    // ---- PeriodicRecording -----------------------------------------------

    PeriodicRecording::PeriodicRecording(size_t numPeriods, EPlayState state)
        : mRecordingPeriods(std::max<size_t>(numPeriods, 1)), mAutoResize(numPeriods == 0)
    {
        setPlayState(state);
    }

    PeriodicRecording::~PeriodicRecording() = default;

    void PeriodicRecording::nextPeriod()
    {
        if (mAutoResize) mRecordingPeriods.emplace_back();
        const size_t oldPeriod = mCurPeriod;
        mCurPeriod = (oldPeriod + 1) % mRecordingPeriods.size();
        mRecordingPeriods[oldPeriod].splitTo(mRecordingPeriods[mCurPeriod]);
        mNumRecordedPeriods = std::min(mNumRecordedPeriods + 1, mRecordingPeriods.size() - 1);
    }

    size_t PeriodicRecording::getNumRecordedPeriods() const
    {
        return mNumRecordedPeriods + (getPlayState() == STARTED ? 0 : 1);
    }

    F64Seconds PeriodicRecording::getDuration() const
    {
        F64 seconds = 0.0;
        for (const Recording& period : mRecordingPeriods) seconds += period.getDuration().value();
        return F64Seconds(seconds);
    }

    Recording& PeriodicRecording::getLastRecording()
    {
        const size_t size = mRecordingPeriods.size();
        if (size == 1) return getCurRecording();
        return mRecordingPeriods[(size + mCurPeriod - 1) % size];
    }

    Recording& PeriodicRecording::getPrevRecording(size_t offset)
    {
        const size_t size = mRecordingPeriods.size();
        return mRecordingPeriods[(size + mCurPeriod - std::min(offset, size - 1)) % size];
    }

    void PeriodicRecording::appendRecording(Recording& recording)
    {
        getCurRecording().appendRecording(recording);
        nextPeriod();
    }

    void PeriodicRecording::appendPeriodicRecording(PeriodicRecording& other)
    {
        if (other.mRecordingPeriods.empty()) return;
        getCurRecording().update();
        other.getCurRecording().update();

        const size_t otherSize = other.mRecordingPeriods.size();
        const size_t otherRecorded = other.getNumRecordedPeriods();
        // The other's completed periods held, oldest first, counting from
        // the one appended to the current period.
        const size_t completed = std::min(otherRecorded, otherSize - 1);
        size_t otherPeriod = (other.mCurPeriod + otherSize - completed) % otherSize;
        getCurRecording().appendRecording(other.mRecordingPeriods[otherPeriod]);
        otherPeriod = (otherPeriod + 1) % otherSize;

        if (mAutoResize)
        {
            for (size_t copied = 1; copied < completed; ++copied)
            {
                mRecordingPeriods.push_back(other.mRecordingPeriods[otherPeriod]);
                otherPeriod = (otherPeriod + 1) % otherSize;
            }
            if (otherRecorded > 1) mRecordingPeriods.push_back(other.getCurRecording());
            mCurPeriod = mNumRecordedPeriods = mRecordingPeriods.size() - 1;
        }
        else
        {
            const size_t size = mRecordingPeriods.size();
            const size_t copies = std::min(size, otherRecorded);
            for (size_t copied = 1; copied < copies; ++copied)
            {
                mRecordingPeriods[(mCurPeriod + copied) % size] = other.mRecordingPeriods[otherPeriod];
                otherPeriod = (otherPeriod + 1) % otherSize;
            }
            if (copies > 1)
            {
                mCurPeriod = (mCurPeriod + copies - 1) % size;
                mNumRecordedPeriods = std::min(size - 1, mNumRecordedPeriods + copies - 1);
            }
        }

        nextPeriod();
        getCurRecording().setPlayState(getPlayState());
    }

    size_t PeriodicRecording::periodsLookedAt(size_t numPeriods) const
    {
        return std::min(numPeriods, getNumRecordedPeriods());
    }

    template <typename T>
    F64 PeriodicRecording::getPeriodMin(const StatType<T>& stat, size_t numPeriods)
    {
        bool found = false;
        F64 result = INFINITE;
        const size_t count = periodsLookedAt(numPeriods);
        for (size_t i = 1; i <= count; ++i)
        {
            Recording& period = getPrevRecording(i);
            if (!period.hasValue(stat)) continue;
            found = true;
            result = std::min(result, period.getMin(stat));
        }
        return found ? result : NaN;
    }

    template <typename T>
    F64 PeriodicRecording::getPeriodMax(const StatType<T>& stat, size_t numPeriods)
    {
        bool found = false;
        F64 result = -INFINITE;
        const size_t count = periodsLookedAt(numPeriods);
        for (size_t i = 1; i <= count; ++i)
        {
            Recording& period = getPrevRecording(i);
            if (!period.hasValue(stat)) continue;
            found = true;
            result = std::max(result, period.getMax(stat));
        }
        return found ? result : NaN;
    }

    template <typename T>
    F64 PeriodicRecording::getPeriodMean(const StatType<T>& stat, size_t numPeriods)
    {
        size_t withValue = 0;
        F64 sum = 0.0;
        const size_t count = periodsLookedAt(numPeriods);
        for (size_t i = 1; i <= count; ++i)
        {
            Recording& period = getPrevRecording(i);
            if (!period.hasValue(stat)) continue;
            ++withValue;
            sum += period.getMean(stat);
        }
        return withValue > 0 ? sum / withValue : NaN;
    }

    template F64 PeriodicRecording::getPeriodMin(const StatType<SampleAccumulator>&, size_t);
    template F64 PeriodicRecording::getPeriodMin(const StatType<EventAccumulator>&, size_t);
    template F64 PeriodicRecording::getPeriodMax(const StatType<SampleAccumulator>&, size_t);
    template F64 PeriodicRecording::getPeriodMax(const StatType<EventAccumulator>&, size_t);
    template F64 PeriodicRecording::getPeriodMean(const StatType<SampleAccumulator>&, size_t);
    template F64 PeriodicRecording::getPeriodMean(const StatType<EventAccumulator>&, size_t);

    F64 PeriodicRecording::getPeriodMedian(const StatType<SampleAccumulator>& stat, size_t numPeriods)
    {
        std::vector<F64> means;
        const size_t count = periodsLookedAt(numPeriods);
        for (size_t i = 1; i <= count; ++i)
        {
            Recording& period = getPrevRecording(i);
            if (period.getDuration().value() > 0.0 && period.hasValue(stat)) means.push_back(period.getMean(stat));
        }
        return median(std::move(means));
    }

    F64 PeriodicRecording::getPeriodMinPerSec(const StatType<CountAccumulator>& stat, size_t numPeriods)
    {
        F64 result = INFINITE;
        const size_t count = periodsLookedAt(numPeriods);
        for (size_t i = 1; i <= count; ++i) result = std::min(result, getPrevRecording(i).getPerSec(stat));
        return result;
    }

    F64 PeriodicRecording::getPeriodMaxPerSec(const StatType<CountAccumulator>& stat, size_t numPeriods)
    {
        F64 result = -INFINITE;
        const size_t count = periodsLookedAt(numPeriods);
        for (size_t i = 1; i <= count; ++i) result = std::max(result, getPrevRecording(i).getPerSec(stat));
        return result;
    }

    F64 PeriodicRecording::getPeriodMeanPerSec(const StatType<CountAccumulator>& stat, size_t numPeriods)
    {
        const size_t count = periodsLookedAt(numPeriods);
        if (count == 0) return NaN;
        F64 sum = 0.0;
        for (size_t i = 1; i <= count; ++i)
        {
            Recording& period = getPrevRecording(i);
            if (period.getDuration().value() > 0.0) sum += period.getPerSec(stat);
        }
        return sum / count;
    }

    F64 PeriodicRecording::getPeriodMedianPerSec(const StatType<CountAccumulator>& stat, size_t numPeriods)
    {
        std::vector<F64> rates;
        const size_t count = periodsLookedAt(numPeriods);
        for (size_t i = 1; i <= count; ++i)
        {
            Recording& period = getPrevRecording(i);
            if (period.getDuration().value() > 0.0) rates.push_back(period.getPerSec(stat));
        }
        return median(std::move(rates));
    }

    void PeriodicRecording::handleStart()
    {
        getCurRecording().start();
    }

    void PeriodicRecording::handleStop()
    {
        getCurRecording().pause();
    }

    void PeriodicRecording::handleReset()
    {
        getCurRecording().stop();
        if (mAutoResize)
        {
            mRecordingPeriods.clear();
            mRecordingPeriods.emplace_back();
        }
        else
        {
            for (Recording& period : mRecordingPeriods) period.reset();
        }
        mCurPeriod = 0;
        mNumRecordedPeriods = 0;
        getCurRecording().setPlayState(getPlayState());
    }

    void PeriodicRecording::handleSplitTo(PeriodicRecording& other)
    {
        getCurRecording().splitTo(other.getCurRecording());
    }

    // ---- ExtendablePeriodicRecording -------------------------------------

    ExtendablePeriodicRecording::ExtendablePeriodicRecording() = default;

    void ExtendablePeriodicRecording::extend()
    {
        mAcceptedRecording.appendPeriodicRecording(mPotentialRecording);
        mPotentialRecording.reset();
    }

    void ExtendablePeriodicRecording::handleStart()
    {
        mPotentialRecording.start();
    }

    void ExtendablePeriodicRecording::handleStop()
    {
        mPotentialRecording.pause();
    }

    void ExtendablePeriodicRecording::handleReset()
    {
        mAcceptedRecording.reset();
        mPotentialRecording.reset();
    }

    void ExtendablePeriodicRecording::handleSplitTo(ExtendablePeriodicRecording& other)
    {
        mPotentialRecording.splitTo(other.mPotentialRecording);
    }

    PeriodicRecording& get_frame_recording()
    {
        thread_local PeriodicRecording sFrameRecording(200, PeriodicRecording::STARTED);
        return sFrameRecording;
    }
}
