#include "analysis/analyze.h"

#include <utility>

#include "analysis/network_grader.h"
#include "analysis/overall_status.h"
#include "analysis/speed_grader.h"
#include "analysis/system_grader.h"

namespace kavrilo::analysis {

report::AnalyzedReport Analyze(json::List<statuspage::Snapshot> snapshots,
                               report::FullReport report) {
  report::AnalysisResults results;
  gradeNetwork(report.NetHealth, report.PublicSpeedtestResult, report.PublicVelocimetroResult,
               report.EstadualVelocimetroResult, results);
  gradeSpeed(report, results.VPNAnalysis, results);
  gradeSystem(report.SysMetrics, results);
  gradePublicSpeedtest(report.PublicSpeedtestResult, results);
  const AppHealthFlags appHealth = gradeAppHealth(report.AppHealth, results);
  const DeepHealthFlags deepHealth = gradeDeepHealth(report.DeepHealthResults, results);
  calculateOverallStatus(appHealth, deepHealth, results);
  results.InfraStatus = infraStatus(snapshots);
  return {
      .Report = std::move(report),
      .Analysis = std::move(results),
      .StatusPage = std::move(snapshots),
  };
}

}  // namespace kavrilo::analysis
