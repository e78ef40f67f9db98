// Cost of moving work between threads: the round trip of one item posted
// with postTo to a pool and answered back on the posting queue, and the rate
// at which a pool of four threads runs small items.
#include "kzthreadpoolusing.h"
#include "kzworkqueue.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <memory>

namespace
{
    constexpr size_t POOL_WIDTH = 4;

    // A started pool that is closed (drained and joined) at the end of the
    // benchmark; the width does not depend on any setting.
    struct KZBenchPool
    {
        explicit KZBenchPool(const std::string& name)
            : mPool(name, POOL_WIDTH, KZ::WorkQueue::DEFAULT_CAPACITY, false)
        {
            mPool.start();
        }
        ~KZBenchPool() { mPool.close(); }

        KZ::WorkQueue& queue() { return mPool.getQueue(); }

        KZ::ThreadPoolUsing<KZ::WorkQueue> mPool;
    };

    // One item at a time: posted from the benchmark thread's own queue,
    // computed on a pool thread, its reply run back on the benchmark thread,
    // which services its queue by polling (the best case of a busy owner).
    void postToReplyLatency(benchmark::State& state)
    {
        KZBenchPool pool("BenchReplyPool");
        KZ::WorkQueue origin("BenchOrigin");
        const KZ::WorkQueueBase::weak_t target = pool.queue().getWeak();
        int value = 0;
        for (auto _ : state)
        {
            bool replied = false;
            origin.postTo(
                target, [value] { return value + 1; },
                [&](int result)
                {
                    value = result;
                    replied = true;
                });
            while (!replied)
            {
                origin.runUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(1));
            }
        }
        if (value != static_cast<int>(state.iterations())) state.SkipWithError("a reply went missing");
        origin.close();
    }
    BENCHMARK(postToReplyLatency)->UseRealTime();

    // Batches of small items posted to the pool; an iteration ends when the
    // last item of its batch has run.
    void poolThroughput(benchmark::State& state)
    {
        KZBenchPool pool("BenchThroughputPool");
        const auto batch = static_cast<std::ptrdiff_t>(state.range(0));
        std::atomic<U64> sum{0};
        for (auto _ : state)
        {
            std::latch done(batch);
            for (std::ptrdiff_t i = 0; i < batch; ++i)
            {
                pool.queue().post(
                    [&sum, &done, i]
                    {
                        sum.fetch_add(static_cast<U64>(i), std::memory_order_relaxed);
                        done.count_down();
                    });
            }
            done.wait();
        }
        benchmark::DoNotOptimize(sum.load());
        state.SetItemsProcessed(state.iterations() * batch);
    }
    BENCHMARK(poolThroughput)->Arg(1000)->Arg(100000)->UseRealTime();
}

BENCHMARK_MAIN();
