#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "platform/hostmetrics/host_metrics.h"

namespace kavrilo::platform {

// Cumulative time of one processor line of /proc/stat, in clock ticks.
struct CpuTimes {
  std::string name;  // "cpu" for all processors together, "cpu0", "cpu1", ...
  uint64_t user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
};

// The "cpu" lines of /proc/stat in file order: the aggregate first, then one
// per processor online. Fails when there is no aggregate line.
base::Outcome<std::vector<CpuTimes>> parseProcStat(std::string_view text);

// Percent of the time between two samples of one processor that was not idle
// (idle and I/O wait both count as idle), clamped to 0..100. Guest time is
// already part of user time, so it is not counted twice.
double busyPercent(const CpuTimes& before, const CpuTimes& after);

// Model name of the first entry, physical cores and logical processors from
// /proc/cpuinfo. Physical cores are the distinct (physical id, core id)
// pairs; without core ids, "cpu cores" per distinct physical id; without
// either, the logical count.
CpuInfo parseCpuinfo(std::string_view text);

}  // namespace kavrilo::platform
