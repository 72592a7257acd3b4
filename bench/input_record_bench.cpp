// The input record is copied several times per player per frame; set() must stay
// as cheap as a plain copy of the record.
#include "game/records/input_record.h"

#include <benchmark/benchmark.h>
#include <cstring>

static void BM_InputRecordSet(benchmark::State& state) {
    _INPUTDATA src, dst;
    src.init();
    dst.init();
    for (auto _ : state) {
        benchmark::DoNotOptimize(&src);
        dst.set(src);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_InputRecordSet);

static void BM_InputRecordMemcpy(benchmark::State& state) {
    _INPUTDATA src, dst;
    src.init();
    dst.init();
    for (auto _ : state) {
        benchmark::DoNotOptimize(&src);
        std::memcpy(&dst, &src, sizeof dst);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_InputRecordMemcpy);
