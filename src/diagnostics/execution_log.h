#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "report/full_report.h"

namespace kavrilo::diagnostics {

// Appends the step's entry to the report's execution log. An attempted step
// with an error is marked unsuccessful and logged as an execution error.
void recordExecutionStep(report::FullReport& report, const std::string& stepID, bool attempted,
                         const base::Error& err);

// "successes/attempted" over the attempted steps, e.g. "8/8".
std::string calculateExecutionScore(const json::List<report::ExecutionStep>& steps);

}  // namespace kavrilo::diagnostics
