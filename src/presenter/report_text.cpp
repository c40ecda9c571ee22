#include "presenter/report_text.h"

#include "base/terminal_text.h"
#include "json/rewrite_texts.h"
#include "presenter/frame_sections.h"
#include "presenter/service_sections.h"
#include "presenter/system_network_sections.h"

namespace kavrilo::presenter {

namespace {

// Every text of a report came from somewhere else (servers, commands, the
// system) and each one fills a single-line field, so none may carry a line
// break or a control character into the text a terminal shows.
report::AnalyzedReport terminalSafe(report::AnalyzedReport document) {
  json::RewriteTexts(document, [](const std::string& text) { return base::TerminalSafe(text); });
  return document;
}

}  // namespace

std::string FormatFullReport(const report::AnalyzedReport& document) {
  const report::AnalyzedReport analyzed = terminalSafe(document);
  const report::FullReport& r = analyzed.Report;
  const report::AnalysisResults& a = analyzed.Analysis;
  const StepTimings& timings = r.StepTimings;
  std::string out;
  out.reserve(16 * 1024);
  out += formatPlatformHeader(r);
  out += formatReportHeader(analyzed);
  out += formatExecutionErrors(r);
  out += formatDiagnosis(a.Diagnosis);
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
