// Named statistics, declared as static objects and fed from any thread.
//
//   static KZTrace::CountStatHandle<> sPacketsIn("packetsin", "packets received");
//   static KZTrace::SampleStatHandle<F64Megabytes> sTextureMemory("texture_mem");
//   static KZTrace::EventStatHandle<F64Milliseconds> sPingTime("ping");
//   KZTrace::add(sPacketsIn, 1);
//   KZTrace::sample(sTextureMemory, F64Kilobytes(512));   // held as 0.5 MB
//   KZTrace::record(sPingTime, F64Seconds(0.25));         // recorded as 250 ms
//
// A value goes to the calling thread's current buffer of its kind (see
// kztraceaccumulators.h): one thread-local read, no lock. Values given in
// another unit of the stat's dimension are converted into the stat's unit.
// Stats live from static initialisation to exit and keep their slot for good.
#pragma once

#include "kzinstancetracker.h"
#include "kztimer.h"
#include "kztraceaccumulators.h"
#include "kzunits.h"

#include <string>

namespace KZTrace
{
    class StatBase
    {
    public:
        // A null description stands for "".
        StatBase(const char* name, const char* description);
        StatBase(const StatBase&) = delete;
        StatBase& operator=(const StatBase&) = delete;
        virtual ~StatBase();

        virtual const char* getUnitLabel() const { return ""; }

        const std::string& getName() const { return mName; }
        const std::string& getDescription() const { return mDescription; }

    protected:
        std::string mName;
        std::string mDescription;
    };

    // A stat of accumulator kind T; every stat of a kind can be found by its
    // name, and two stats of one kind sharing a name is fatal.
    template <typename T>
    class StatType : public StatBase, public KZInstanceTracker<StatType<T>, std::string>
    {
    public:
        using accumulator_t = T;

        StatType(const char* name, const char* description = nullptr)
            : StatBase(name, description),
              KZInstanceTracker<StatType<T>, std::string>(mName),
              mAccumulatorIndex(AccumulatorBuffer<T>::claimSlot())
        {
        }

        size_t getIndex() const { return mAccumulatorIndex; }
        // The accumulator this stat's values go to on the calling thread.
        T& getCurrentAccumulator() const { return AccumulatorBuffer<T>::current(mAccumulatorIndex); }

    protected:
        const size_t mAccumulatorIndex; // the stat's slot in every buffer of kind T
    };

    namespace detail
    {
        template <typename V>
        const char* unitLabel()
        {
            if constexpr (KZUnitValue<V>)
                return V::getUnitLabel();
            else
                return "";
        }

        // A value as a double in the unit of value type V.
        template <typename V, typename Value>
        F64 inUnitOf(const Value& value)
        {
            if constexpr (KZUnitValue<V> && KZUnitValue<Value>)
                return KZUnit<F64, typename V::unit_t>(value).value();
            else if constexpr (KZUnitValue<Value>)
                return static_cast<F64>(value.value());
            else
                return static_cast<F64>(value);
        }
    }

    // A stat of kind T whose values are expressed in V: a plain number or a
    // KZUnit type.
    template <typename T, typename V>
    class StatHandle : public StatType<T>
    {
    public:
        using value_t = V;
        using StatType<T>::StatType;
        const char* getUnitLabel() const override { return detail::unitLabel<V>(); }
    };

    template <typename V = F64>
    using CountStatHandle = StatHandle<CountAccumulator, V>;
    template <typename V = F64>
    using SampleStatHandle = StatHandle<SampleAccumulator, V>;
    template <typename V = F64>
    using EventStatHandle = StatHandle<EventAccumulator, V>;

    template <typename V, typename Value>
    void add(CountStatHandle<V>& stat, const Value& value)
    {
        stat.getCurrentAccumulator().add(detail::inUnitOf<V>(value));
    }

    template <typename V, typename Value>
    void sample(SampleStatHandle<V>& stat, const Value& value)
    {
        const F64 now = KZTimer::getTotalSeconds();
        stat.getCurrentAccumulator().sample(detail::inUnitOf<V>(value), now);
    }

    template <typename V, typename Value>
    void record(EventStatHandle<V>& stat, const Value& value)
    {
        stat.getCurrentAccumulator().record(detail::inUnitOf<V>(value));
    }
}
