#pragma once

#include "report/analysis_results.h"
#include "sysmetrics/metrics.h"

namespace kavrilo::analysis {

// Fills CPUStatus, MemoryStatus, the two disk latency grades, DiskUsageStatus,
// HighCPUProcesses (the heaviest processes at or above the limit, in their
// order) and HighMemoryProcesses (always an empty list).
void gradeSystem(const sysmetrics::Metrics& metrics, report::AnalysisResults& results);

// The mean of one latency over the disks that measured any (ms); 0 when none
// did. Disks that saw no traffic report 0 and would pull the mean down.
double meanDiskLatency(const json::List<sysmetrics::DiskIOStats>& disks,
                       double sysmetrics::DiskIOStats::*latency);

}  // namespace kavrilo::analysis
