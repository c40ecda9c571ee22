// Grading and encoding a full-size report: what the end of every run costs
// before the upload, and what `kavrilo analyze` costs besides reading.

#include <benchmark/benchmark.h>

#include "analysis/analyze.h"
#include "full_size_report.h"
#include "json/json.h"

namespace {

using namespace kavrilo;

// Analyze takes the report by value; the copy is part of what a caller pays.
void BM_Analyze(benchmark::State& state) {
  const report::FullReport report = bench::FullSizeReport();
  const auto snapshots = bench::FullSizeSnapshots();
  for (auto _ : state) {
    auto document = analysis::Analyze(snapshots, report);
    benchmark::DoNotOptimize(document);
  }
}
BENCHMARK(BM_Analyze)->Unit(benchmark::kMicrosecond);

void BM_Encode(benchmark::State& state) {
  const auto style = state.range(0) == 0 ? json::Style::kCompact : json::Style::kIndented;
  const report::AnalyzedReport document =
      analysis::Analyze(bench::FullSizeSnapshots(), bench::FullSizeReport());
  size_t bytes = 0;
  for (auto _ : state) {
    auto [text, err] = json::Encode(document, style);
    if (err) state.SkipWithError(err.message().c_str());
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Encode)->ArgName("indented")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Grading plus the saved file's indented text: the figure to keep well under 5 ms.
void BM_AnalyzeAndEncode(benchmark::State& state) {
  const report::FullReport report = bench::FullSizeReport();
  const auto snapshots = bench::FullSizeSnapshots();
  for (auto _ : state) {
    auto [text, err] = json::Encode(analysis::Analyze(snapshots, report), json::Style::kIndented);
    if (err) state.SkipWithError(err.message().c_str());
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_AnalyzeAndEncode)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
