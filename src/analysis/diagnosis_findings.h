#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "analysis/app_health_grader.h"
#include "analysis/deep_health_grader.h"
#include "json/fields.h"
#include "report/analysis_results.h"
#include "report/full_report.h"
#include "statuspage/snapshot.h"

namespace kavrilo::analysis {

// The parts of the path a fault can sit in, from the user's desk outwards,
// then the resolvers and the services at its end.
enum class Segment { kComputer, kLocalNetwork, kInternetAccess, kStateNetwork, kDNS, kServices };

inline constexpr Segment kSegmentsInPathOrder[] = {
    Segment::kComputer,     Segment::kLocalNetwork, Segment::kInternetAccess,
    Segment::kStateNetwork, Segment::kDNS,          Segment::kServices};

// The segment's name in the report ("rede_local").
std::string_view segmentName(Segment segment);

// What a grade says of its segment: a fault, health, or nothing (not
// measured, skipped, info).
enum class Health { kUnknown, kHealthy, kFailing };
Health healthOf(std::string_view grade);

// One graded figure of a finished run, in words with its values.
struct Finding {
  Segment segment;
  std::string text;
  report::StatusIndicator grade;
};

// Everything the verdict reads: the run, its grades, the status page's
// captures and the two service flags of the graders.
struct DiagnosisInput {
  const report::FullReport& report;
  const report::AnalysisResults& results;
  const json::List<statuspage::Snapshot>& snapshots;
  AppHealthFlags appHealth;
  DeepHealthFlags deepHealth;
};

// The findings of every step that ran, segment by segment in path order. A
// step that was not attempted gives none, so its segment stays unknown.
std::vector<Finding> gatherFindings(const DiagnosisInput& input);

}  // namespace kavrilo::analysis
