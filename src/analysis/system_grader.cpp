/*
 * Grades processor, memory and disk figures against fixed limits and lists the processes with high
 * CPU use. Latency is averaged over the disks before grading, whereas disk usage is graded per
 * disk and the worst grade kept. Lists that are absent count as empty.
 */
#include "analysis/system_grader.h"

#include <string>

#include "analysis/grade.h"
#include "config/grading_limits.h"

namespace kavrilo::analysis {

namespace {

// None measured gives 0, which grades good.
report::StatusIndicator gradeDiskLatency(const json::List<sysmetrics::DiskIOStats>& disks,
                                         double sysmetrics::DiskIOStats::*latency) {
  return gradeHigherIsWorse(meanDiskLatency(disks, latency), config::kDiskLatencyLimits);
}

}  // namespace

double meanDiskLatency(const json::List<sysmetrics::DiskIOStats>& disks,
                       double sysmetrics::DiskIOStats::*latency) {
  double sum = 0;
  int count = 0;
  if (disks) {
    for (const auto& disk : *disks) {
      // Read and write latency are filtered separately, so a disk may count for one and not the
      // other. Latencies of 0, 4 and 8 ms give 12 / 2 = 6, not 4.
      if (disk.*latency > 0) {
        sum += disk.*latency;
        ++count;
      }
    }
  }
  return count == 0 ? 0 : sum / count;
}

void gradeSystem(const sysmetrics::Metrics& metrics, report::AnalysisResults& results) {
  results.CPUStatus = gradeHigherIsWorse(metrics.CPUUsagePercent, config::kCPUUsageLimits);
  results.MemoryStatus = gradeHigherIsWorse(metrics.MemoryUsagePercent, config::kMemoryUsageLimits);
  results.DiskReadLatencyStatus =
      gradeDiskLatency(metrics.DisksIO, &sysmetrics::DiskIOStats::AvgReadLatencyMs);
  results.DiskWriteLatencyStatus =
      gradeDiskLatency(metrics.DisksIO, &sysmetrics::DiskIOStats::AvgWriteLatencyMs);

  // Starting from good makes a missing or empty disk list grade good; after that one full disk
  // decides the grade, however empty the others are.
  report::StatusIndicator usage(report::kStatusGood);
  if (metrics.DisksUsage) {
    for (const auto& disk : *metrics.DisksUsage) {
      usage = worseOf(usage, gradeHigherIsWorse(disk.UsedPercent, config::kDiskUsageLimits));
    }
  }
  results.DiskUsageStatus = usage;

  // Creates the list before push_back needs it and drops earlier entries, so no match leaves an
  // empty list, not an absent one.
  results.HighCPUProcesses.emplace();
  if (metrics.TopCPUProcs) {
    for (const auto& process : *metrics.TopCPUProcs) {
      if (process.CPUPercent >= config::kHighCPUProcessPercent) {
        results.HighCPUProcesses->push_back(process.Name);
      }
    }
  }
  results.HighMemoryProcesses.emplace();
}

}  // namespace kavrilo::analysis
