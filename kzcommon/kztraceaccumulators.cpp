#include "kztraceaccumulators.h"

#include "kztimer.h"
#include "kztracethreadrecorder.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace KZTrace
{
    namespace
    {
        // Below this many seconds a side's sampling time carries no weight.
        constexpr F64 SAMPLING_TIME_EPSILON = 0.0000001;

        // The sum of squared deviations of two sets taken together, from
        // each set's weight, mean and own sum of squares.
        F64 combinedSumOfSquares(F64 weightA, F64 meanA, F64 sumOfSquaresA, F64 weightB, F64 meanB,
                                 F64 sumOfSquaresB)
        {
            const F64 delta = meanA - meanB;
            return sumOfSquaresA + sumOfSquaresB + weightA * weightB / (weightA + weightB) * delta * delta;
        }

        // Only the owning thread reaches its own buffer through this pointer;
        // it is null until the thread first feeds without a current buffer.
        template <typename T>
        thread_local AccumulatorBuffer<T>* tThreadOwnBuffer = nullptr;
    }

    void CountAccumulator::addSamples(const CountAccumulator& other, EBufferAppendType)
    {
        mSum += other.mSum;
        mNumSamples += other.mNumSamples;
    }

    void CountAccumulator::reset(const CountAccumulator*)
    {
        mSum = 0.0;
        mNumSamples = 0;
    }

    void SampleAccumulator::sample(F64 value, F64 time)
    {
        if (!mHasValue)
        {
            mHasValue = true;
            mMin = mMax = mMean = value;
            mLastSampleTimeStamp = time;
        }
        else
        {
            sync(time);
            if (value < mMin)
                mMin = value;
            else if (value > mMax)
                mMax = value;
        }
        mLastValue = value;
        ++mNumSamples;
    }

    void SampleAccumulator::sync(F64 time)
    {
        if (mHasValue && time != mLastSampleTimeStamp)
        {
            const F64 held = time - mLastSampleTimeStamp;
            mSum += mLastValue * held;
            mTotalSamplingTime += held;
            const F64 oldMean = mMean;
            mMean = oldMean + (held / mTotalSamplingTime) * (mLastValue - oldMean);
            mSumOfSquares += (mLastValue - mMean) * (mLastValue - oldMean) * held;
        }
        mLastSampleTimeStamp = time;
    }

    void SampleAccumulator::addSamples(const SampleAccumulator& other, EBufferAppendType type)
    {
        // Levels held alongside on another thread do not add up.
        if (type == NON_SEQUENTIAL || !other.mHasValue) return;
        if (!mHasValue)
        {
            *this = other;
            return;
        }
        mSum += other.mSum;
        if (other.mMin < mMin) mMin = other.mMin;
        if (other.mMax > mMax) mMax = other.mMax;
        mSumOfSquares = mergeSumsOfSquares(*this, other);
        const F64 totalTime = mTotalSamplingTime + other.mTotalSamplingTime;
        if (totalTime > 0.0)
        {
            mMean += (other.mTotalSamplingTime / totalTime) * (other.mMean - mMean);
        }
        mTotalSamplingTime = totalTime;
        mNumSamples += other.mNumSamples;
        mLastValue = other.mLastValue;
        mLastSampleTimeStamp = other.mLastSampleTimeStamp;
    }

    void SampleAccumulator::reset(const SampleAccumulator* other, F64 now)
    {
        // other may be this accumulator itself.
        const F64 lastValue = other ? other->mLastValue : NaN;
        const bool hasValue = other ? other->mHasValue : false;
        *this = SampleAccumulator();
        mLastValue = mMin = mMax = mMean = lastValue;
        mHasValue = hasValue;
        mLastSampleTimeStamp = now;
    }

    F64 SampleAccumulator::mergeSumsOfSquares(const SampleAccumulator& a, const SampleAccumulator& b)
    {
        const F64 timeA = a.mTotalSamplingTime;
        const F64 timeB = b.mTotalSamplingTime;
        if (timeA <= SAMPLING_TIME_EPSILON) return timeB <= SAMPLING_TIME_EPSILON ? a.mSumOfSquares : b.mSumOfSquares;
        if (timeB <= SAMPLING_TIME_EPSILON) return a.mSumOfSquares;
        return combinedSumOfSquares(timeA, a.mMean, a.mSumOfSquares, timeB, b.mMean, b.mSumOfSquares);
    }

    void EventAccumulator::record(F64 value)
    {
        if (mNumSamples == 0)
        {
            mSum = mMean = mMin = mMax = value;
        }
        else
        {
            mSum += value;
            const F64 oldMean = mMean;
            mMean = oldMean + (value - oldMean) / (mNumSamples + 1);
            mSumOfSquares += (value - mMean) * (value - oldMean);
            if (value < mMin)
                mMin = value;
            else if (value > mMax)
                mMax = value;
        }
        ++mNumSamples;
        mLastValue = value;
    }

    void EventAccumulator::addSamples(const EventAccumulator& other, EBufferAppendType type)
    {
        if (other.mNumSamples == 0) return;
        if (mNumSamples == 0)
        {
            *this = other;
            return;
        }
        mSum += other.mSum;
        if (other.mMin < mMin) mMin = other.mMin;
        if (other.mMax > mMax) mMax = other.mMax;
        mSumOfSquares = mergeSumsOfSquares(*this, other);
        const F64 weight = static_cast<F64>(mNumSamples) / static_cast<F64>(mNumSamples + other.mNumSamples);
        mNumSamples += other.mNumSamples;
        mMean = mMean * weight + other.mMean * (1.0 - weight);
        if (type == SEQUENTIAL) mLastValue = other.mLastValue;
    }

    void EventAccumulator::reset(const EventAccumulator* other)
    {
        const F64 lastValue = other ? other->mLastValue : NaN;
        *this = EventAccumulator();
        mLastValue = lastValue;
    }

    F64 EventAccumulator::mergeSumsOfSquares(const EventAccumulator& a, const EventAccumulator& b)
    {
        if (a.mNumSamples == 0) return b.mSumOfSquares;
        if (b.mNumSamples == 0) return a.mSumOfSquares;
        return combinedSumOfSquares(a.mNumSamples, a.mMean, a.mSumOfSquares, b.mNumSamples, b.mMean,
                                    b.mSumOfSquares);
    }

    void TimeBlockAccumulator::addSamples(const TimeBlockAccumulator& other, EBufferAppendType)
    {
        mTotalTimeCounter += other.mTotalTimeCounter;
        mSelfTimeCounter += other.mSelfTimeCounter;
        mCalls += other.mCalls;
        mLastCaller = other.mLastCaller;
        mActiveCount = other.mActiveCount;
        mMoveUpTree = other.mMoveUpTree;
        mParent = other.mParent;
    }

    void TimeBlockAccumulator::reset(const TimeBlockAccumulator* other)
    {
        mTotalTimeCounter = 0;
        mSelfTimeCounter = 0;
        mCalls = 0;
        if (other)
        {
            mLastCaller = other->mLastCaller;
            mActiveCount = other->mActiveCount;
            mMoveUpTree = other->mMoveUpTree;
            mParent = other->mParent;
        }
    }

    // Folds what a thread fed without a current buffer into the default
    // buffer when the thread ends.
    template <typename T>
    struct AccumulatorBuffer<T>::ThreadOwnBuffer
    {
        ThreadOwnBuffer() { tThreadOwnBuffer<T> = &mBuffer; }
        ~ThreadOwnBuffer()
        {
            tThreadOwnBuffer<T> = nullptr;
            std::lock_guard lock(sDefaultBufferMutex);
            defaultBufferLocked().addSamples(mBuffer, SEQUENTIAL);
        }

        AccumulatorBuffer mBuffer{Empty(), size()};
    };

    template <typename T>
    AccumulatorBuffer<T>::AccumulatorBuffer()
    {
        {
            std::lock_guard lock(sDefaultBufferMutex);
            // At least one slot, so that every buffer has an array of its own
            // and the thread's current pointer tells buffers apart.
            growStorage(std::max<size_t>(sNextStorageSlot, 1));
            const AccumulatorBuffer& image = defaultBufferLocked();
            std::copy_n(image.mStorage.get(), slotsShared(image), mStorage.get());
        }
        if (const AccumulatorBuffer* own = tThreadOwnBuffer<T>)
        {
            addSamples(*own, SEQUENTIAL);
        }
    }

    template <typename T>
    AccumulatorBuffer<T>::AccumulatorBuffer(const AccumulatorBuffer& other) : KZRefCount(other)
    {
        growStorage(std::max<size_t>(size(), 1));
        std::copy_n(other.mStorage.get(), slotsShared(other), mStorage.get());
    }

    template <typename T>
    AccumulatorBuffer<T>::AccumulatorBuffer(Empty, size_t slots)
    {
        growStorage(std::max<size_t>(slots, 1));
    }

    template <typename T>
    AccumulatorBuffer<T>::~AccumulatorBuffer()
    {
        if (isCurrent()) clearCurrent();
    }

    template <typename T>
    void AccumulatorBuffer<T>::resize(size_t newSize)
    {
        std::lock_guard lock(sDefaultBufferMutex);
        growStorage(newSize);
        AccumulatorBuffer& defaultBuffer = defaultBufferLocked();
        if (this != &defaultBuffer && newSize > sNextStorageSlot)
        {
            defaultBuffer.growStorage(newSize);
        }
    }

    template <typename T>
    void AccumulatorBuffer<T>::reset(const AccumulatorBuffer* other)
    {
        const size_t count = other ? slotsShared(*other) : std::min(size(), mStorageSize);
        if constexpr (std::is_same_v<T, SampleAccumulator>)
        {
            const F64 now = KZTimer::getTotalSeconds();
            for (size_t i = 0; i < count; ++i) mStorage[i].reset(other ? &other->mStorage[i] : nullptr, now);
        }
        else
        {
            for (size_t i = 0; i < count; ++i) mStorage[i].reset(other ? &other->mStorage[i] : nullptr);
        }
    }

    template <typename T>
    void AccumulatorBuffer<T>::addSamples(const AccumulatorBuffer& other, EBufferAppendType type)
    {
        const size_t count = slotsShared(other);
        for (size_t i = 0; i < count; ++i) mStorage[i].addSamples(other.mStorage[i], type);
    }

    template <typename T>
    void AccumulatorBuffer<T>::sync(F64 time)
    {
        if constexpr (std::is_same_v<T, SampleAccumulator>)
        {
            const size_t count = std::min(size(), mStorageSize);
            for (size_t i = 0; i < count; ++i) mStorage[i].sync(time);
        }
        else
        {
            (void)time;
        }
    }

    template <typename T>
    size_t AccumulatorBuffer<T>::size()
    {
        std::lock_guard lock(sDefaultBufferMutex);
        return sNextStorageSlot;
    }

    template <typename T>
    AccumulatorBuffer<T>& AccumulatorBuffer<T>::getDefaultBuffer()
    {
        std::lock_guard lock(sDefaultBufferMutex);
        return defaultBufferLocked();
    }

    template <typename T>
    size_t AccumulatorBuffer<T>::claimSlot()
    {
        std::lock_guard lock(sDefaultBufferMutex);
        AccumulatorBuffer& defaultBuffer = defaultBufferLocked();
        const size_t index = sNextStorageSlot++;
        if (index >= defaultBuffer.mStorageSize)
        {
            defaultBuffer.growStorage(defaultBuffer.mStorageSize + defaultBuffer.mStorageSize / 2);
        }
        return index;
    }

    template <typename T>
    T& AccumulatorBuffer<T>::threadOwnAccumulator(size_t index)
    {
        thread_local ThreadOwnBuffer own;
        // A stat declared after this thread's buffer was made.
        if (index >= own.mBuffer.mStorageSize) own.mBuffer.growStorage(index + 1);
        return own.mBuffer.mStorage[index];
    }

    template <typename T>
    AccumulatorBuffer<T>& AccumulatorBuffer<T>::defaultBufferLocked()
    {
        // Never freed: stats feed it up to the end of the process.
        if (!sDefaultBuffer)
        {
            sDefaultBuffer = new AccumulatorBuffer(Empty(), DEFAULT_ACCUMULATOR_BUFFER_SIZE);
        }
        return *sDefaultBuffer;
    }

    template <typename T>
    void AccumulatorBuffer<T>::growStorage(size_t newSize)
    {
        if (newSize <= mStorageSize) return;
        std::unique_ptr<T[]> grown(new T[newSize]);
        std::copy_n(mStorage.get(), mStorageSize, grown.get());
        const bool wasCurrent = mStorage && isCurrent();
        mStorage = std::move(grown);
        mStorageSize = newSize;
        if (wasCurrent) makeCurrent();
    }

    template <typename T>
    size_t AccumulatorBuffer<T>::slotsShared(const AccumulatorBuffer& other) const
    {
        return std::min(mStorageSize, other.mStorageSize);
    }

    template class AccumulatorBuffer<CountAccumulator>;
    template class AccumulatorBuffer<SampleAccumulator>;
    template class AccumulatorBuffer<EventAccumulator>;
    template class AccumulatorBuffer<TimeBlockAccumulator>;

    AccumulatorBufferGroup::~AccumulatorBufferGroup() = default;

    void AccumulatorBufferGroup::handOffTo(AccumulatorBufferGroup& other) const
    {
        other.mCounts.reset(&mCounts);
        other.mSamples.reset(&mSamples);
        other.mEvents.reset(&mEvents);
        other.mStackTimers.reset(&mStackTimers);
    }

    void AccumulatorBufferGroup::makeCurrent()
    {
        mCounts.makeCurrent();
        mSamples.makeCurrent();
        mEvents.makeCurrent();
        mStackTimers.makeCurrent();
        // Timers started from now on judge their callers by this thread's tree.
        if (ThreadRecorder* recorder = get_thread_recorder())
        {
            for (size_t i = 0; i < mStackTimers.getStorageSize(); ++i)
            {
                if (const TimeBlockTreeNode* node = recorder->getTimeBlockTreeNode(i))
                {
                    mStackTimers[i].mParent = node->mParent;
                }
            }
        }
    }

    void AccumulatorBufferGroup::clearCurrent()
    {
        AccumulatorBuffer<CountAccumulator>::clearCurrent();
        AccumulatorBuffer<SampleAccumulator>::clearCurrent();
        AccumulatorBuffer<EventAccumulator>::clearCurrent();
        AccumulatorBuffer<TimeBlockAccumulator>::clearCurrent();
    }

    bool AccumulatorBufferGroup::isCurrent() const
    {
        return mCounts.isCurrent();
    }

    void AccumulatorBufferGroup::append(const AccumulatorBufferGroup& other)
    {
        mCounts.addSamples(other.mCounts, SEQUENTIAL);
        mSamples.addSamples(other.mSamples, SEQUENTIAL);
        mEvents.addSamples(other.mEvents, SEQUENTIAL);
        mStackTimers.addSamples(other.mStackTimers, SEQUENTIAL);
    }

    void AccumulatorBufferGroup::merge(const AccumulatorBufferGroup& other)
    {
        mCounts.addSamples(other.mCounts, NON_SEQUENTIAL);
        mEvents.addSamples(other.mEvents, NON_SEQUENTIAL);
    }

    void AccumulatorBufferGroup::reset(const AccumulatorBufferGroup* other)
    {
        mCounts.reset();
        mSamples.reset(other ? &other->mSamples : nullptr);
        mEvents.reset(other ? &other->mEvents : nullptr);
        mStackTimers.reset(other ? &other->mStackTimers : nullptr);
    }

    void AccumulatorBufferGroup::sync()
    {
        if (isCurrent()) mSamples.sync(KZTimer::getTotalSeconds());
    }
}
