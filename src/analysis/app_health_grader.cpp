/*
 * Grades the connection phases of each quick health check result and turns the shares of failing
 * and slow endpoints into two flags. Each result becomes one graded entry, and those that are not
 * the sanity check also enter a count as failure, warning or neither. The flags are based on
 * percentages of that count, not of the list.
 */
#include "analysis/app_health_grader.h"

#include <string>
#include <vector>

#include "analysis/grade.h"
#include "config/grading_limits.h"
#include "config/targets.h"

namespace kavrilo::analysis {

namespace {

// Fractions are dropped before the limits apply, so 199.9 ms is graded as 199 and stays below a
// limit of 200.
double phaseMs(base::Duration d) { return static_cast<double>(wholeMilliseconds(d)); }

report::AnalyzedEndpointResult analyzeEndpoint(const apphealth::EndpointResult& endpoint) {
  const config::AppHealthLimits& limits = config::kAppHealthLimits;
  return {
      .URL = endpoint.URL,
      .OverallStatus = endpoint.Status,
      .Error = endpoint.Error,
      .TotalTime = endpoint.TotalTime,
      .DNSLookupStatus = gradeHigherIsWorse(phaseMs(endpoint.DNSLookup), limits.DNSLookup),
      .TCPConnectionStatus =
          gradeHigherIsWorse(phaseMs(endpoint.TCPConnection), limits.TCPConnection),
      .TLSHandshakeStatus = gradeHigherIsWorse(phaseMs(endpoint.TLSHandshake), limits.TLSHandshake),
      .TTFBStatus = gradeHigherIsWorse(phaseMs(endpoint.ServerProcessing), limits.TTFB),
      .RawDNSLookup = endpoint.DNSLookup,
      .RawTCPConnection = endpoint.TCPConnection,
      .RawTLSHandshake = endpoint.TLSHandshake,
      .RawServerProcessing = endpoint.ServerProcessing,
  };
}

bool anyGradeIs(const report::AnalyzedEndpointResult& a, std::string_view grade) {
  return a.DNSLookupStatus == grade || a.TCPConnectionStatus == grade ||
         a.TLSHandshakeStatus == grade || a.TTFBStatus == grade;
}

}  // namespace

AppHealthFlags gradeAppHealth(const json::List<apphealth::EndpointResult>& endpoints,
                              report::AnalysisResults& results) {
  if (!endpoints || endpoints->empty()) return {};

  int counted = 0, failures = 0, warnings = 0;
  std::vector<report::AnalyzedEndpointResult> analyzed;
  analyzed.reserve(endpoints->size());
  for (const auto& endpoint : *endpoints) {
    report::AnalyzedEndpointResult graded = analyzeEndpoint(endpoint);
    if (!config::IsSanityCheckURL(endpoint.URL)) {
      ++counted;
      // An endpoint that is down can have zero phase times, which grade good, so the error text
      // has to be checked as well. The else keeps a failure out of the warnings.
      if (!endpoint.Error.empty() || anyGradeIs(graded, report::kStatusBad)) {
        ++failures;
      } else if (anyGradeIs(graded, report::kStatusWarning)) {
        ++warnings;
      }
    }
    analyzed.push_back(std::move(graded));
  }
  results.AppHealthAnalysis = std::move(analyzed);

  // With the sanity check alone there is nothing to divide by.
  if (counted == 0) return {};
  const auto percent = [counted](int n) {
    return static_cast<double>(n) / static_cast<double>(counted) * 100;
  };
  // The limits are inclusive: 1 failure among 10 counted is exactly 10 % and meets a 10 % limit,
  // while 2 of 24 is 8.3 % and does not.
  return {
      .critical = percent(failures) >= config::kAppHealthLimits.CriticalFailurePercent,
      .warning = percent(warnings) >= config::kAppHealthLimits.WarningPercent,
  };
}

}  // namespace kavrilo::analysis
