#pragma once

#include "report/analysis_results.h"
#include "sysmetrics/metrics.h"

namespace kavrilo::analysis {

// Fills CPUStatus, MemoryStatus, the two disk latency grades, DiskUsageStatus,
// HighCPUProcesses (the heaviest processes at or above the limit, in their
// order) and HighMemoryProcesses (always an empty list).
void gradeSystem(const sysmetrics::Metrics& metrics, report::AnalysisResults& results);

}  // namespace kavrilo::analysis
