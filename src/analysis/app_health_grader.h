#pragma once

#include "apphealth/endpoint_result.h"
#include "json/fields.h"
#include "report/analysis_results.h"

namespace kavrilo::analysis {

// What the quick health check means for the run as a whole.
struct AppHealthFlags {
  bool critical = false;  // failures reached their share of the counted endpoints
  bool warning = false;   // attention grades reached theirs
};

// Fills AppHealthAnalysis, one graded entry per result in list order (left
// absent without results). The sanity-check entry is graded and listed but
// never counted: it is meant to fail.
AppHealthFlags gradeAppHealth(const json::List<apphealth::EndpointResult>& endpoints,
                              report::AnalysisResults& results);

}  // namespace kavrilo::analysis
