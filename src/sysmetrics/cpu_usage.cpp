/*
 * Averages the per-processor busy shares of a single host sample into one percentage for the whole
 * machine.
 */
#include "sysmetrics/cpu_usage.h"

#include <chrono>
#include <numeric>

#include "base/gofmt.h"

namespace kavrilo::sysmetrics {

base::Outcome<double> getPlatformCPUUsage(platform::HostMetrics& host) {
  const auto [perCpu, error] = host.PerCpuBusyPercent(std::chrono::seconds(1));
  if (error) return {0, base::wrapf("falha ao coletar uso de CPU (per-core): %w", error)};
  // Has to precede the mean, which would divide zero by zero and give NaN.
  if (perCpu.empty()) return {0, base::Error("nenhuma CPU encontrada")};
  // The 0.0 start value keeps the sum in floating point; an integer 0 would truncate every partial
  // sum.
  return {std::accumulate(perCpu.begin(), perCpu.end(), 0.0) / static_cast<double>(perCpu.size()),
          {}};
}

}  // namespace kavrilo::sysmetrics
