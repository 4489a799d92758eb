// Keeps the benchmark target alive until the real benchmarks land.
#include <benchmark/benchmark.h>

#include "src/common/number.hpp"

static void BM_ParseDecimal(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(quenlar::parse_decimal<std::uint16_t>("60001"));
  }
}
BENCHMARK(BM_ParseDecimal);
BENCHMARK_MAIN();
