#pragma once

#include "deephealth/result.h"
#include "json/fields.h"
#include "report/analysis_results.h"

namespace kavrilo::analysis {

// What the deep inspection means for the run as a whole.
struct DeepHealthFlags {
  bool anyBad = false;        // some endpoint was graded bad
  bool anyAttention = false;  // some endpoint was graded attention
};

// The statistics and grade of one endpoint: a hit succeeded with a 2xx
// status, a matching body and no error; the endpoint is bad when every hit
// failed or the successful ones took too long on average, attention when some
// failed or they were slow, info without hits.
report::AnalyzedDeepHealthResult analyzeDeepHealthEndpoint(const deephealth::Result& endpoint);

// Fills DeepHealthAnalysis (always a list, one entry per result in order)
// and DeepHealthStatus (info without results, else the worst endpoint grade).
DeepHealthFlags gradeDeepHealth(const json::List<deephealth::Result>& endpoints,
                                report::AnalysisResults& results);

}  // namespace kavrilo::analysis
