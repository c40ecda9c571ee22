/*
 * Picks the three heaviest processes by processor use and by memory use. Samples are filtered once
 * into a common list, then `firstBy` ranks a separate copy of it for each figure.
 * `getTopProcesses` adds the host query and turns its failure into two absent lists.
 */
#include "sysmetrics/top_processes.h"

#include <algorithm>
#include <cstddef>

#include "base/log.h"

namespace kavrilo::sysmetrics {

namespace {

// Memory percentages are single precision, so their threshold is too: a
// process at 0.1 % stays out however that figure rounds.
constexpr double kKeepAboveCPUPercent = 0.1;
// 0.1F is about 0.1000000015 as a double, so a sample of exactly 0.1F would pass a test against
// the double 0.1; against this constant it is equal and fails.
constexpr float kKeepAboveMemoryPercent = 0.1F;
constexpr std::size_t kTopCount = 3;

// `kept` is taken by value because it is reordered and cut here, while the caller ranks the same
// list again by another key.
template <class Key>
std::vector<ProcessInfo> firstBy(std::vector<ProcessInfo> kept, Key key) {
  const std::size_t n = std::min(kTopCount, kept.size());
  // Only the first `n` places are put in order. Processes with equal figures come in no particular
  // order, and which of them survives the cut is open too.
  std::partial_sort(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(n), kept.end(),
                    [&](const ProcessInfo& a, const ProcessInfo& b) { return key(a) > key(b); });
  kept.resize(n);
  return kept;
}

}  // namespace

TopProcesses selectTopProcesses(const std::vector<platform::ProcessSample>& processes) {
  std::vector<ProcessInfo> kept;
  for (const platform::ProcessSample& p : processes) {
    if (!p.name || !p.cpuPercent || !p.memoryPercent) continue;
    // One figure is enough, so a process kept for its memory can fill a free place in the
    // processor list even at 0 %.
    if (*p.cpuPercent > kKeepAboveCPUPercent || *p.memoryPercent > kKeepAboveMemoryPercent) {
      kept.push_back({p.pid, *p.name, *p.cpuPercent, *p.memoryPercent});
    }
  }
  return {
      firstBy(kept, [](const ProcessInfo& p) { return p.CPUPercent; }),
      firstBy(kept, [](const ProcessInfo& p) { return p.MemoryPercent; }),
  };
}

TopProcesses getTopProcesses(platform::HostMetrics& host) {
  const auto [processes, error] = host.Processes();
  if (error) {
    base::Logf("sysmetrics: falha ao listar processos: %v", error);
    return {};
  }
  return selectTopProcesses(processes);
}

}  // namespace kavrilo::sysmetrics
