// Cost of log statements: a filtered-out statement should cost one cached
// flag test; a passing one builds the line for every recorder.
#include "kzerror.h"

#include <benchmark/benchmark.h>

namespace
{
    void filteredOutStatement(benchmark::State& state)
    {
        KZError::resetSettingsConfig();
        KZError::setDefaultLevel(KZError::LEVEL_WARN);
        for (auto _ : state)
        {
            KZ_DEBUGS("Bench") << "never built " << 42 << KZ_ENDL;
        }
    }
    BENCHMARK(filteredOutStatement);

    void passingStatement(benchmark::State& state)
    {
        KZError::resetSettingsConfig();
        KZError::setTimeFunction(&KZError::utcTime);
        size_t received = 0;
        auto recorder = KZError::addGenericRecorder([&](KZError::ELevel, const std::string& line)
                                                    { received += line.size(); });
        for (auto _ : state)
        {
            KZ_INFOS("Bench") << "built " << 42 << KZ_ENDL;
        }
        benchmark::DoNotOptimize(received);
        KZError::resetSettingsConfig();
    }
    BENCHMARK(passingStatement);
}

BENCHMARK_MAIN();
