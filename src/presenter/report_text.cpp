#include "presenter/report_text.h"

#include "presenter/frame_sections.h"
#include "presenter/service_sections.h"
#include "presenter/system_network_sections.h"

namespace kavrilo::presenter {

std::string FormatFullReport(const report::AnalyzedReport& analyzed) {
  const report::FullReport& r = analyzed.Report;
  const report::AnalysisResults& a = analyzed.Analysis;
  const StepTimings& timings = r.StepTimings;
  std::string out;
  out.reserve(16 * 1024);
  out += formatPlatformHeader(r);
  out += formatReportHeader(analyzed);
  out += formatExecutionErrors(r);
  out += formatPreflightResults(r.Preflight, timings);
  out += formatSystemMetrics(timings, r.SysMetrics, a);
  out += formatNetworkHealth(timings, r.NetHealth, a);
  out += formatAppHealthResults(a.AppHealthAnalysis, timings);
  out += formatVelocimetroResult("Internet", timings, r.PublicVelocimetroResult, a);
  out += formatVelocimetroResult("Rede Estadual", timings, r.EstadualVelocimetroResult, a);
  out += formatPublicSpeedtest(timings, r.PublicSpeedtestResult, a);
  out += formatDeepHealthResults(timings, a);
  out += formatInfraStatus(analyzed);
  out += "\n\n";
  out += formatSupportBox(analyzed);
  out += formatReportFooter(analyzed);
  return out;
}

}  // namespace kavrilo::presenter
