#include "analysis/bufferbloat.h"

#include <algorithm>
#include <string>

#include "config/grading_limits.h"

namespace kavrilo::analysis {

Bufferbloat bufferbloatOf(const velocimetro::Result& speed) {
  // 0 means the direction took no sample, not a queue that emptied.
  const double loaded = std::max(speed.LoadedLatencyDownloadMs, speed.LoadedLatencyUploadMs);
  if (loaded <= 0) return {};
  return {
      .measured = true,
      .increaseMs = std::max(0.0, loaded - speed.PingMs),
      .loadedMs = loaded,
      .roundTripsPerMinute = 60000 / loaded,
  };
}

report::StatusIndicator gradeBufferbloat(const report::VelocimetroResult& run) {
  const Bufferbloat b = bufferbloatOf(run.Speed);
  if (!run.Error.empty() || !b.measured) return std::string(report::kStatusInfo);
  const config::Limits& limits = config::kBufferbloatIncreaseLimits;
  // The classes are closed above: exactly 60 ms of increase still asks for
  // attention, only beyond it is bad.
  if (b.increaseMs > limits.Bad) return std::string(report::kStatusBad);
  if (b.increaseMs >= limits.Warn) return std::string(report::kStatusWarning);
  return std::string(report::kStatusGood);
}

}  // namespace kavrilo::analysis
