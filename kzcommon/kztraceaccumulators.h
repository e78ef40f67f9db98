// The running figures of statistics: four accumulator kinds, the per-kind
// buffers that hold one accumulator per declared stat, and the group of four
// buffers that recordings and thread recorders hand around.
//
// Every stat of a kind owns one slot, the same in every buffer of that kind.
// A thread feeds the buffers it made current (makeCurrent); a thread with no
// current buffer feeds a buffer of its own, which it folds into the kind's
// default buffer when it ends. New buffers start as an image of the default
// buffer plus the calling thread's own unfolded values.
#pragma once

#include "kzrefcount.h"
#include "kzstdtypes.h"
#include "kzthreadlocalsingletonpointer.h"

#include <cstddef>
#include <limits>
#include <memory>
#include <mutex>

namespace KZTrace
{
    class BlockTimerStatHandle;

    // How one set of accumulators is added to another.
    enum EBufferAppendType
    {
        SEQUENTIAL = 0,    // the added data follows in time: its last values win
        NON_SEQUENTIAL = 1 // gathered alongside (another thread): last values stay
    };

    inline constexpr F64 NaN = std::numeric_limits<F64>::quiet_NaN();

    // An amount added up.
    struct CountAccumulator
    {
        void add(F64 value)
        {
            mSum += value;
            ++mNumSamples;
        }
        void addSamples(const CountAccumulator& other, EBufferAppendType type);
        void reset(const CountAccumulator* other);

        F64 mSum = 0.0;
        S32 mNumSamples = 0;
    };

    // A level held from one sample to the next; sums and means are weighted
    // by the seconds each value was held.
    struct SampleAccumulator
    {
        // time: KZTimer::getTotalSeconds() when the value arrived.
        void sample(F64 value, F64 time);
        // Accounts the held value up to time.
        void sync(F64 time);
        void addSamples(const SampleAccumulator& other, EBufferAppendType type);
        // Keeps holding other's value (or nothing without other); now is the
        // time from which the held value counts again.
        void reset(const SampleAccumulator* other, F64 now);
        bool hasValue() const { return mHasValue; }

        // The sum of squared deviations of both sides taken together, the
        // sampling times as weights.
        static F64 mergeSumsOfSquares(const SampleAccumulator& a, const SampleAccumulator& b);

        F64 mSum = 0.0;          // value x seconds
        F64 mLastValue = NaN;    // the value held now
        F64 mMean = NaN;         // time-weighted
        F64 mSumOfSquares = 0.0; // time-weighted, of deviations from the mean
        F64 mLastSampleTimeStamp = 0.0; // seconds up to which the value is accounted
        F64 mTotalSamplingTime = 0.0;   // seconds over which a value was held
        F64 mMin = NaN;
        F64 mMax = NaN;
        S32 mNumSamples = 0;
        bool mHasValue = false;
    };

    // Discrete measurements, each counted once.
    struct EventAccumulator
    {
        void record(F64 value);
        void addSamples(const EventAccumulator& other, EBufferAppendType type);
        void reset(const EventAccumulator* other);
        bool hasValue() const { return mNumSamples > 0; }

        // The sum of squared deviations of both sides taken together, the
        // counts as weights.
        static F64 mergeSumsOfSquares(const EventAccumulator& a, const EventAccumulator& b);

        F64 mSum = 0.0;
        F64 mLastValue = NaN;
        F64 mMean = NaN;
        F64 mSumOfSquares = 0.0; // of deviations from the mean
        F64 mMin = NaN;
        F64 mMax = NaN;
        S32 mNumSamples = 0;
    };

    // One timed block of code, in block-timer clock counts. Aligned so that
    // arrays of them start on 32-byte boundaries.
    struct alignas(32) TimeBlockAccumulator
    {
        // What a recording reports for a block: its self time or its calls.
        struct SelfTimeFacet
        {
            const BlockTimerStatHandle& mBlock;
        };
        struct CallCountFacet
        {
            const BlockTimerStatHandle& mBlock;
        };

        void addSamples(const TimeBlockAccumulator& other, EBufferAppendType type);
        void reset(const TimeBlockAccumulator* other);

        U64 mTotalTimeCounter = 0; // timed children included
        U64 mSelfTimeCounter = 0;  // timed children excluded
        S32 mCalls = 0;
        BlockTimerStatHandle* mParent = nullptr;     // in the timer tree, as last acknowledged
        BlockTimerStatHandle* mLastCaller = nullptr; // running when this block last finished
        U16 mActiveCount = 0;                        // timers of this block running now
        bool mMoveUpTree = false;                    // to move one level up at the next tree update
    };

    // One accumulator per declared stat of kind T.
    template <typename T>
    class AccumulatorBuffer : public KZRefCount
    {
    public:
        static constexpr size_t DEFAULT_ACCUMULATOR_BUFFER_SIZE = 32;

        // An image of the default buffer plus the calling thread's own values.
        AccumulatorBuffer();
        AccumulatorBuffer(const AccumulatorBuffer& other);
        AccumulatorBuffer& operator=(const AccumulatorBuffer&) = delete;
        ~AccumulatorBuffer() override;

        T& operator[](size_t index) { return mStorage[index]; }
        const T& operator[](size_t index) const { return mStorage[index]; }

        // Grows to at least newSize slots, keeping the values; the default
        // buffer grows along so that it is never the smaller.
        void resize(size_t newSize);
        // Each slot reset, given other's slot of the same index when there is one.
        void reset(const AccumulatorBuffer* other = nullptr);
        void addSamples(const AccumulatorBuffer& other, EBufferAppendType type);
        // Samples only: every held value accounted up to time.
        void sync(F64 time);

        void makeCurrent()
        {
            KZThreadLocalSingletonPointer<T>::setInstance(mStorage.get());
            tCurrentSize = mStorageSize;
        }
        bool isCurrent() const { return KZThreadLocalSingletonPointer<T>::getInstance() == mStorage.get(); }
        static void clearCurrent()
        {
            KZThreadLocalSingletonPointer<T>::setInstance(nullptr);
            tCurrentSize = 0;
        }

        // Slots allocated.
        size_t getStorageSize() const { return mStorageSize; }
        // Stats of this kind declared so far.
        static size_t size();

        // Read it only while no thread that fed without a current buffer ends.
        static AccumulatorBuffer& getDefaultBuffer();

        // The accumulator that values for a slot go to on the calling thread.
        static T& current(size_t index)
        {
            T* storage = KZThreadLocalSingletonPointer<T>::getInstance();
            // A stat declared after the current buffer was made has no slot in
            // it: its values go to the thread's own buffer instead.
            return storage && index < tCurrentSize ? storage[index] : threadOwnAccumulator(index);
        }

        // A new stat's slot.
        static size_t claimSlot();

    private:
        struct Empty
        {
        };
        struct ThreadOwnBuffer;

        // slots (at least one) accumulators in their initial state.
        AccumulatorBuffer(Empty, size_t slots);

        static T& threadOwnAccumulator(size_t index);
        static AccumulatorBuffer& defaultBufferLocked();
        void growStorage(size_t newSize);
        size_t slotsShared(const AccumulatorBuffer& other) const;

        std::unique_ptr<T[]> mStorage;
        size_t mStorageSize = 0;
        static inline thread_local size_t tCurrentSize = 0; // slots of this thread's current buffer

        // Both guarded by sDefaultBufferMutex, as are the default buffer's slots.
        static inline size_t sNextStorageSlot = 0;
        static inline AccumulatorBuffer* sDefaultBuffer = nullptr;
        static inline std::mutex sDefaultBufferMutex;
    };

    extern template class AccumulatorBuffer<CountAccumulator>;
    extern template class AccumulatorBuffer<SampleAccumulator>;
    extern template class AccumulatorBuffer<EventAccumulator>;
    extern template class AccumulatorBuffer<TimeBlockAccumulator>;

    // The four buffers of one recording.
    class AccumulatorBufferGroup : public KZRefCount
    {
    public:
        AccumulatorBufferGroup() = default;
        AccumulatorBufferGroup(const AccumulatorBufferGroup& other) = default;
        AccumulatorBufferGroup& operator=(const AccumulatorBufferGroup&) = delete;
        ~AccumulatorBufferGroup() override;

        // other starts empty but continues this group's held samples, last
        // values and timer-tree state.
        void handOffTo(AccumulatorBufferGroup& other) const;

        // The calling thread's values go to this group from now on.
        void makeCurrent();
        static void clearCurrent();
        bool isCurrent() const;

        // other follows this group in time.
        void append(const AccumulatorBufferGroup& other);
        // other was gathered alongside, on another thread: only counts and
        // events are taken.
        void merge(const AccumulatorBufferGroup& other);
        void reset(const AccumulatorBufferGroup* other = nullptr);
        // When current: every held sample accounted up to now.
        void sync();

        AccumulatorBuffer<CountAccumulator> mCounts;
        AccumulatorBuffer<SampleAccumulator> mSamples;
        AccumulatorBuffer<EventAccumulator> mEvents;
        AccumulatorBuffer<TimeBlockAccumulator> mStackTimers;
    };
}
