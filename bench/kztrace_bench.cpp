// Cost of the statistics hot paths: one block timer started and stopped, and
// one value fed to a statistic, on a thread with a recorder (the usual case)
// and on one without (the thread's own buffer).
#include "kztrace.h"
#include "kztraceblocktimer.h"
#include "kztracethreadrecorder.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
    KZTrace::BlockTimerStatHandle sBenchBlock("bench_block");
    KZTrace::SampleStatHandle<> sBenchSample("bench_sample");
    KZTrace::CountStatHandle<> sBenchCount("bench_count");
    KZTrace::EventStatHandle<> sBenchEvent("bench_event");

    // range(0): whether the thread has a recorder.
    std::unique_ptr<KZTrace::ThreadRecorder> recorderFor(const benchmark::State& state)
    {
        // Calibrates the clock before anything is measured.
        KZTrace::BlockTimer::countsPerSecond();
        return state.range(0) ? std::make_unique<KZTrace::ThreadRecorder>() : nullptr;
    }

    void blockTimerStartStop(benchmark::State& state)
    {
        const auto recorder = recorderFor(state);
        for (auto _ : state)
        {
            KZTrace::BlockTimer timer(sBenchBlock);
            benchmark::ClobberMemory();
        }
    }
    BENCHMARK(blockTimerStartStop)->Arg(1);

    // Feeds one value per iteration, a new one each time.
    template <class Feed>
    void feedStatistic(benchmark::State& state, Feed feed)
    {
        const auto recorder = recorderFor(state);
        F64 value = 0.0;
        for (auto _ : state)
        {
            feed(value);
            value += 1.0;
            benchmark::ClobberMemory();
        }
    }
    BENCHMARK_CAPTURE(feedStatistic, sample, [](F64 value) { KZTrace::sample(sBenchSample, value); })->Arg(1)->Arg(0);
    BENCHMARK_CAPTURE(feedStatistic, add, [](F64 value) { KZTrace::add(sBenchCount, value); })->Arg(1)->Arg(0);
    BENCHMARK_CAPTURE(feedStatistic, record, [](F64 value) { KZTrace::record(sBenchEvent, value); })->Arg(1)->Arg(0);
}

BENCHMARK_MAIN();
