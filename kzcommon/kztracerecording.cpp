#include "kztracerecording.h"

#include "kzerror.h"
#include "kztracethreadrecorder.h"

#include <algorithm>
#include <cmath>
#include <utility>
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

        // Calls f with the last numPeriods completed periods, newest first.
        template <typename F>
        void forEachPeriod(PeriodicRecording& ring, size_t numPeriods, F f)
        {
            const size_t count = std::min(numPeriods, ring.getNumRecordedPeriods());
            for (size_t back = 1; back <= count; ++back) f(ring.getPrevRecording(back));
        }

        // combine folded over the periods that have a value for stat; also
        // how many had one.
        template <typename T, typename Combine>
        std::pair<F64, size_t> foldPeriodsWithValue(PeriodicRecording& ring, const StatType<T>& stat,
                                                    size_t numPeriods, F64 start, Combine combine)
        {
            F64 result = start;
            size_t withValue = 0;
            forEachPeriod(ring, numPeriods,
                          [&](Recording& period)
                          {
                              if (!period.hasValue(stat)) return;
                              ++withValue;
                              result = combine(result, period);
                          });
            return {result, withValue};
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

    template <typename T>
        requires LevelAccumulator<T>
    bool Recording::hasValue(const StatType<T>& stat)
    {
        const auto [own, active] = sides(stat);
        return own.hasValue() || activeHasValue(active);
    }

    template <typename T>
        requires LevelAccumulator<T>
    F64 Recording::getMin(const StatType<T>& stat)
    {
        const auto [own, active] = sides(stat);
        const F64 activeMin = activeHasValue(active) ? active->mMin : INFINITE;
        return std::isnan(own.mMin) ? activeMin : std::min(own.mMin, activeMin);
    }

    template <typename T>
        requires LevelAccumulator<T>
    F64 Recording::getMax(const StatType<T>& stat)
    {
        const auto [own, active] = sides(stat);
        const F64 activeMax = activeHasValue(active) ? active->mMax : -INFINITE;
        return std::isnan(own.mMax) ? activeMax : std::max(own.mMax, activeMax);
    }

    template <typename T>
        requires LevelAccumulator<T>
    F64 Recording::getMean(const StatType<T>& stat)
    {
        const auto [own, active] = sides(stat);
        if (!activeHasValue(active)) return own.mMean;
        // Fresh own data has no mean to lean on.
        if (std::isnan(own.mMean)) return active->mMean;
        const S32 count = own.mNumSamples + active->mNumSamples;
        const F64 weight = count > 0 ? static_cast<F64>(active->mNumSamples) / count : 0.0;
        return own.mMean + (active->mMean - own.mMean) * weight;
    }

    template bool Recording::hasValue(const StatType<SampleAccumulator>&);
    template bool Recording::hasValue(const StatType<EventAccumulator>&);
    template F64 Recording::getMin(const StatType<SampleAccumulator>&);
    template F64 Recording::getMin(const StatType<EventAccumulator>&);
    template F64 Recording::getMax(const StatType<SampleAccumulator>&);
    template F64 Recording::getMax(const StatType<EventAccumulator>&);
    template F64 Recording::getMean(const StatType<SampleAccumulator>&);
    template F64 Recording::getMean(const StatType<EventAccumulator>&);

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

    F64 Recording::getSum(const StatType<EventAccumulator>& stat)
    {
        const auto [own, active] = sides(stat);
        return own.mSum + (activeHasValue(active) ? active->mSum : 0.0);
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

    template <typename T>
        requires LevelAccumulator<T>
    F64 PeriodicRecording::getPeriodMin(const StatType<T>& stat, size_t numPeriods)
    {
        const auto [result, withValue] = foldPeriodsWithValue(
            *this, stat, numPeriods, INFINITE, [&](F64 least, Recording& period)
            { return std::min(least, period.getMin(stat)); });
        return withValue > 0 ? result : NaN;
    }

    template <typename T>
        requires LevelAccumulator<T>
    F64 PeriodicRecording::getPeriodMax(const StatType<T>& stat, size_t numPeriods)
    {
        const auto [result, withValue] = foldPeriodsWithValue(
            *this, stat, numPeriods, -INFINITE, [&](F64 most, Recording& period)
            { return std::max(most, period.getMax(stat)); });
        return withValue > 0 ? result : NaN;
    }

    template <typename T>
        requires LevelAccumulator<T>
    F64 PeriodicRecording::getPeriodMean(const StatType<T>& stat, size_t numPeriods)
    {
        const auto [sum, withValue] = foldPeriodsWithValue(
            *this, stat, numPeriods, 0.0, [&](F64 total, Recording& period) { return total + period.getMean(stat); });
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
        forEachPeriod(*this, numPeriods,
                      [&](Recording& period)
                      {
                          if (period.getDuration().value() > 0.0 && period.hasValue(stat))
                              means.push_back(period.getMean(stat));
                      });
        return median(std::move(means));
    }

    F64 PeriodicRecording::getPeriodMinPerSec(const StatType<CountAccumulator>& stat, size_t numPeriods)
    {
        F64 result = INFINITE;
        forEachPeriod(*this, numPeriods, [&](Recording& period) { result = std::min(result, period.getPerSec(stat)); });
        return result;
    }

    F64 PeriodicRecording::getPeriodMaxPerSec(const StatType<CountAccumulator>& stat, size_t numPeriods)
    {
        F64 result = -INFINITE;
        forEachPeriod(*this, numPeriods, [&](Recording& period) { result = std::max(result, period.getPerSec(stat)); });
        return result;
    }

    F64 PeriodicRecording::getPeriodMeanPerSec(const StatType<CountAccumulator>& stat, size_t numPeriods)
    {
        size_t periods = 0;
        F64 sum = 0.0;
        forEachPeriod(*this, numPeriods,
                      [&](Recording& period)
                      {
                          ++periods;
                          if (period.getDuration().value() > 0.0) sum += period.getPerSec(stat);
                      });
        return periods > 0 ? sum / periods : NaN;
    }

    F64 PeriodicRecording::getPeriodMedianPerSec(const StatType<CountAccumulator>& stat, size_t numPeriods)
    {
        std::vector<F64> rates;
        forEachPeriod(*this, numPeriods,
                      [&](Recording& period)
                      {
                          if (period.getDuration().value() > 0.0) rates.push_back(period.getPerSec(stat));
                      });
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
