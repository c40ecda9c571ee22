/*
 * Grades one snapshot of system metrics into the analysis results: processor and memory by
 * percentage, disk latency by a mean, disk usage by the worst volume, and the busy processes as a
 * list of names. The gradings are independent and may run in any order. A list that was never
 * collected counts as good, or as no heavy process.
 */
#include "analysis/system_grader.h"

#include <string>

#include "analysis/grade.h"
#include "config/grading_limits.h"

namespace kavrilo::analysis {

namespace {

// Disks that saw no traffic report 0 and would pull the mean down, so only
// the disks that measured something count; none at all is good.
report::StatusIndicator gradeDiskLatency(const json::List<sysmetrics::DiskIOStats>& disks,
                                         double sysmetrics::DiskIOStats::*latency) {
  if (!disks) return std::string(report::kStatusGood);
  double sum = 0;
  int count = 0;
  for (const auto& disk : *disks) {
    if (disk.*latency > 0) {
      sum += disk.*latency;
      ++count;
    }
  }
  // Also guards the division below. Latencies of 0, 0, 0 and 20 give 20 / 1 = 20, not 5.
  if (count == 0) return std::string(report::kStatusGood);
  return gradeHigherIsWorse(sum / count, config::kDiskLatencyLimits);
}

}  // namespace

void gradeSystem(const sysmetrics::Metrics& metrics, report::AnalysisResults& results) {
  results.CPUStatus = gradeHigherIsWorse(metrics.CPUUsagePercent, config::kCPUUsageLimits);
  results.MemoryStatus = gradeHigherIsWorse(metrics.MemoryUsagePercent, config::kMemoryUsageLimits);
  results.DiskReadLatencyStatus =
      gradeDiskLatency(metrics.DisksIO, &sysmetrics::DiskIOStats::AvgReadLatencyMs);
  results.DiskWriteLatencyStatus =
      gradeDiskLatency(metrics.DisksIO, &sysmetrics::DiskIOStats::AvgWriteLatencyMs);

  // Starts at good, the result when no volume is listed; worseOf then lets a later, healthier
  // volume leave the grade alone.
  report::StatusIndicator usage(report::kStatusGood);
  if (metrics.DisksUsage) {
    for (const auto& disk : *metrics.DisksUsage) {
      usage = worseOf(usage, gradeHigherIsWorse(disk.UsedPercent, config::kDiskUsageLimits));
    }
  }
  results.DiskUsageStatus = usage;

  // Makes the list present before the collected data is looked at, so it is empty rather than
  // absent when nothing qualifies.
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
