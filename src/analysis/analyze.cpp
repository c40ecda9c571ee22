/*
 * Runs the graders one after another over one shared results object, then derives the overall
 * status, the infrastructure status and the diagnosis. The network step comes before the speed
 * step because the VPN verdict it leaves in the results is an input there.
 */
#include "analysis/analyze.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "analysis/diagnosis.h"
#include "analysis/network_grader.h"
#include "analysis/overall_status.h"
#include "analysis/speed_grader.h"
#include "analysis/system_grader.h"

namespace kavrilo::analysis {

namespace {

// An absent step list, an unknown step and one that was not attempted all count as not failed. If
// a name occurs twice, one failed entry is enough.
bool stepFailed(const report::ExecutionLog& log, std::string_view stepID) {
  if (!log.Steps) return false;
  return std::any_of(log.Steps->begin(), log.Steps->end(), [&](const report::ExecutionStep& s) {
    return s.Name == stepID && s.Attempted && !s.Success;
  });
}

}  // namespace

report::AnalyzedReport Analyze(json::List<statuspage::Snapshot> snapshots,
                               report::FullReport report) {
  report::AnalysisResults results;
  gradeNetwork(report.NetHealth, report.PublicSpeedtestResult, report.PublicVelocimetroResult,
               report.EstadualVelocimetroResult, results);
  gradeSpeed(report, results.VPNAnalysis, results);
  gradeSystem(report.SysMetrics, results);
  gradePublicSpeedtest(report.PublicSpeedtestResult,
                       stepFailed(report.ExecutionLog, "public_speedtest"), results);
  const AppHealthFlags appHealth = gradeAppHealth(report.AppHealth, results);
  const DeepHealthFlags deepHealth = gradeDeepHealth(report.DeepHealthResults, results);
  calculateOverallStatus(appHealth, deepHealth, results);
  results.InfraStatus = infraStatus(snapshots);
  // Must come after every grade above is written, because the diagnosis explains them, and before
  // the moves below, which empty the report and snapshots it reads.
  results.Diagnosis = Diagnose({
      .report = report,
      .results = results,
      .snapshots = snapshots,
      .appHealth = appHealth,
      .deepHealth = deepHealth,
  });
  return {
      .Report = std::move(report),
      .Analysis = std::move(results),
      .StatusPage = std::move(snapshots),
  };
}

}  // namespace kavrilo::analysis
