// Writing and reading a structured-data tree of about 10 MB in each of the
// three wire forms.
#include "kzsd.h"
#include "kzsdserialize.h"

#include <benchmark/benchmark.h>

#include <sstream>

namespace
{
    // About 10 MB in the binary form: 20,000 records of mixed kinds.
    const KZSD& bigTree()
    {
        static const KZSD tree = []
        {
            KZSD records = KZSD::emptyReservedArray(20000);
            for (S32 i = 0; i < 20000; ++i)
            {
                KZSD record = KZSD::emptyMap();
                record["id"] = i;
                record["name"] = "record number " + std::to_string(i) + " with some descriptive text";
                record["weight"] = i * 0.25;
                record["owner"] = KZUUID("01234567-89ab-cdef-0123-456789abcdef");
                record["payload"] = KZSD::Binary(400, static_cast<U8>(i));
                KZSD& tags = record["tags"];
                for (int t = 0; t < 4; ++t)
                    tags.append("tag" + std::to_string(t));
                records.append(std::move(record));
            }
            return records;
        }();
        return tree;
    }

    void writeForm(benchmark::State& state, KZSDSerialize::EKZSD_Serialize form)
    {
        const KZSD& tree = bigTree();
        size_t bytes = 0;
        for (auto _ : state)
        {
            std::ostringstream out;
            KZSDSerialize::serialize(tree, out, form, KZSDFormatter::OPT_NONE);
            bytes = out.str().size();
            benchmark::DoNotOptimize(bytes);
        }
        state.counters["MB"] = static_cast<double>(bytes) / 1e6;
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    }

    void readForm(benchmark::State& state, KZSDSerialize::EKZSD_Serialize form)
    {
        std::ostringstream out;
        KZSDSerialize::serialize(bigTree(), out, form, KZSDFormatter::OPT_NONE);
        const std::string text = out.str();
        for (auto _ : state)
        {
            std::istringstream in(text);
            KZSD value;
            if (!KZSDSerialize::deserialize(value, in, -1))
                state.SkipWithError("read failed");
            benchmark::DoNotOptimize(value);
        }
        state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    }
}

BENCHMARK_CAPTURE(writeForm, binary, KZSDSerialize::SERIAL_BINARY)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readForm, binary, KZSDSerialize::SERIAL_BINARY)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(writeForm, notation, KZSDSerialize::SERIAL_NOTATION)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readForm, notation, KZSDSerialize::SERIAL_NOTATION)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(writeForm, xml, KZSDSerialize::SERIAL_XML)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readForm, xml, KZSDSerialize::SERIAL_XML)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
