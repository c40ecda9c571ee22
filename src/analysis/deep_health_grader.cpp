/*
 * Condenses the hits of each deep-inspected endpoint into counts, response time statistics and a
 * grade, and the endpoint grades into one status with two flags. A hit goes one of two ways: a
 * success adds its time to the statistics, a failure adds its reason to a tally. The endpoint
 * grade is the worse of the failure grade and the grade of the mean time, and the flags are read
 * off the finished entries.
 */
#include "analysis/deep_health_grader.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "analysis/grade.h"
#include "base/gofmt.h"
#include "config/grading_limits.h"

namespace kavrilo::analysis {

namespace {

bool isSuccessStatus(int64_t code) { return code >= 200 && code <= 299; }

// Expects a failed hit: with no error text and a 2xx status, the body is the one cause left.
std::string failureReason(const deephealth::DeepHealthHitDetail& hit) {
  if (!hit.Error.empty()) return hit.Error;
  if (!isSuccessStatus(hit.StatusCode)) return base::gofmt::sprintf("Status %d", hit.StatusCode);
  return "Body Mismatch";
}

// Reasons with their counts, in the order each was first met.
class FailureTally {
 public:
  void add(std::string reason) {
    // A linear search over a vector keeps first-met order, which a map keyed by reason would lose.
    auto it = std::find_if(counts_.begin(), counts_.end(),
                           [&](const auto& entry) { return entry.first == reason; });
    if (it == counts_.end()) {
      counts_.emplace_back(std::move(reason), 1);
    } else {
      ++it->second;
    }
  }

  std::string summary() const {
    std::string text;
    for (const auto& [reason, count] : counts_) {
      if (!text.empty()) text += ", ";
      text += base::gofmt::sprintf("%dx %s", count, reason);
    }
    return text;
  }

 private:
  std::vector<std::pair<std::string, int64_t>> counts_;
};

// Leaves the fields at their defaults when there was no successful hit.
void setTimes(const std::vector<int64_t>& times, report::AnalyzedDeepHealthResult& result) {
  if (times.empty()) return;
  const auto [min, max] = std::minmax_element(times.begin(), times.end());
  result.MinTimeMs = *min;
  result.MaxTimeMs = *max;
  double sum = 0;
  for (int64_t t : times) sum += static_cast<double>(t);
  const double n = static_cast<double>(times.size());
  result.AvgTimeMs = sum / n;
  // Dividing by n - 1 needs at least two times; with one, the deviation keeps its default. For 10
  // and 20 the mean is 15, the squares add up to 50 and the result is sqrt(50), about 7.1.
  if (times.size() >= 2) {
    double squares = 0;
    for (int64_t t : times) {
      const double d = static_cast<double>(t) - result.AvgTimeMs;
      squares += d * d;
    }
    result.StdDevTimeMs = std::sqrt(squares / (n - 1));
  }
}

}  // namespace

report::AnalyzedDeepHealthResult analyzeDeepHealthEndpoint(const deephealth::Result& endpoint) {
  report::AnalyzedDeepHealthResult result;
  result.URL = endpoint.URL;
  if (!endpoint.Hits || endpoint.Hits->empty()) {
    result.OverallStatus = report::kStatusInfo;
    return result;
  }

  auto& statusCodes = result.StatusCodeCounts.emplace();
  auto& bodyMatches = result.BodyMatchCounts.emplace();
  std::vector<int64_t> times;
  FailureTally failures;
  for (const auto& hit : *endpoint.Hits) {
    ++result.TotalHits;
    ++statusCodes[std::to_string(hit.StatusCode)];
    ++bodyMatches[hit.BodyMatch ? "true" : "false"];
    if (isSuccessStatus(hit.StatusCode) && hit.BodyMatch && hit.Error.empty()) {
      ++result.SuccessfulHits;
      times.push_back(hit.ResponseTimeMs);
    } else {
      ++result.FailedHits;
      failures.add(failureReason(hit));
    }
  }
  setTimes(times, result);

  report::StatusIndicator failureGrade(report::kStatusGood);
  // TotalHits is at least 1 after the early return, so equality means that every hit failed, not
  // that there were none.
  if (result.FailedHits == result.TotalHits) {
    failureGrade = report::kStatusBad;
  } else if (result.FailedHits > 0) {
    failureGrade = report::kStatusWarning;
  }
  // When every hit failed the mean is still 0 and grades good, so failureGrade has to carry the
  // bad grade.
  result.OverallStatus = worseOf(
      failureGrade, gradeHigherIsWorse(result.AvgTimeMs, config::kDeepHealthResponseTimeLimits));
  if (result.FailedHits > 0) result.FailureSummary = failures.summary();
  return result;
}

DeepHealthFlags gradeDeepHealth(const json::List<deephealth::Result>& endpoints,
                                report::AnalysisResults& results) {
  // Created before the early return, so a run without results still yields a list.
  auto& analyzed = results.DeepHealthAnalysis.emplace();
  if (!endpoints || endpoints->empty()) {
    results.DeepHealthStatus = report::kStatusInfo;
    return {};
  }

  DeepHealthFlags flags;
  analyzed.reserve(endpoints->size());
  for (const auto& endpoint : *endpoints) {
    analyzed.push_back(analyzeDeepHealthEndpoint(endpoint));
    flags.anyBad = flags.anyBad || analyzed.back().OverallStatus == report::kStatusBad;
    flags.anyAttention =
        flags.anyAttention || analyzed.back().OverallStatus == report::kStatusWarning;
  }
  if (flags.anyBad) {
    results.DeepHealthStatus = report::kStatusBad;
  } else if (flags.anyAttention) {
    results.DeepHealthStatus = report::kStatusWarning;
  } else {
    // Endpoints graded info set neither flag, so they count as good here.
    results.DeepHealthStatus = report::kStatusGood;
  }
  return flags;
}

}  // namespace kavrilo::analysis
