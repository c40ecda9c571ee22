#pragma once

#include <string>
#include <vector>

#include "analysis/app_health_grader.h"
#include "analysis/deep_health_grader.h"
#include "json/fields.h"
#include "report/analysis_results.h"
#include "statuspage/snapshot.h"

namespace kavrilo::analysis {

// Sets OverallStatus: bad as soon as one critical condition holds, else
// attention as soon as one warning condition holds, else good; never info.
// Grades of the state network count only while it was reachable.
void calculateOverallStatus(const AppHealthFlags& appHealth, const DeepHealthFlags& deepHealth,
                            report::AnalysisResults& results);

// The conditions that made OverallStatus what it is, in words: the critical
// ones that held, or, without any, the warning ones; empty for a good run.
std::vector<std::string> overallStatusReasons(const AppHealthFlags& appHealth,
                                              const DeepHealthFlags& deepHealth,
                                              const report::AnalysisResults& results);

// Why infraStatus is not good, in words; empty when it is.
std::string infraStatusReason(const json::List<statuspage::Snapshot>& snapshots);

// The services' state as the status page reported it during the run: info
// without captures, bad on any outage, attention on any degradation or
// unreachable page, info on maintenance, good otherwise.
report::StatusIndicator infraStatus(const json::List<statuspage::Snapshot>& snapshots);

}  // namespace kavrilo::analysis
