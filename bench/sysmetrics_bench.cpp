#include <benchmark/benchmark.h>

#include "sysmetrics/get_metrics.h"

namespace {

// One whole system-metrics step on this machine: the wall time should stay
// close to the 5-second disk sample, since the collectors overlap, and the
// processor time (of every thread of the process) small.
void BM_GetMetrics(benchmark::State& state) {
  const kavrilo::sysmetrics::Facilities facilities = kavrilo::sysmetrics::DefaultFacilities();
  for (auto _ : state) {
    auto outcome = kavrilo::sysmetrics::GetMetrics(facilities);
    if (outcome.error) state.SkipWithError(outcome.error.message().c_str());
    benchmark::DoNotOptimize(outcome);
  }
}
BENCHMARK(BM_GetMetrics)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
