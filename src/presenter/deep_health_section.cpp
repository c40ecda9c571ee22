/*
 * Writes the deep inspection step as a table of hits and latencies per endpoint, followed by the
 * failure summaries. The section is left out when the step has neither a timing nor entries. With
 * a timing alone it still appears, and the table holds just its headings.
 */
#include "presenter/service_sections.h"
#include "presenter/tab_aligner.h"

namespace kavrilo::presenter {

std::string formatDeepHealthResults(const StepTimings& timings,
                                    const report::AnalysisResults& analysis) {
  const auto& entries = analysis.DeepHealthAnalysis;
  const bool any = entries && !entries->empty();
  if (!hasTiming(timings, "deephealth") && !any) return {};
  std::string out = "\n";
  appendLine(out, "--- [Etapa 7] Inspeção Profunda de Aplicações %s ---",
             formatStepTime(timings, "deephealth"));
  appendLine(out, "  Status Geral da Etapa: %s", analysis.DeepHealthStatus);
  std::string table =
      "ENDPOINT (URL)\tSTATUS\tHITS (OK/TOTAL)\tLATÊNCIA (MÉDIA/MIN/MAX)\n"
      "---------------\t----------\t---------------\t------------------------\n";
  if (any) {
    for (const report::AnalyzedDeepHealthResult& e : *entries) {
      // Tabs separate the cells that AppendAligned lines up. A URL over 40 bytes is cut to at most
      // 37 plus three dots.
      appendLine(
          table, "%s\t%s\t%s\t%s", cutText(e.URL, 40, 37), e.OverallStatus,
          base::gofmt::sprintf("%d/%d", e.SuccessfulHits, e.TotalHits),
          base::gofmt::sprintf("%.0fms / %dms / %dms", e.AvgTimeMs, e.MinTimeMs, e.MaxTimeMs));
    }
  }
  AppendAligned(out, table, 2);
  // The first entry with a FailureSummary writes the heading, so none appears when there are no
  // failures.
  bool first = true;
  if (any) {
    for (const report::AnalyzedDeepHealthResult& e : *entries) {
      if (e.FailureSummary.empty()) continue;
      if (first) out += "\n  --- Detalhes das Falhas ---\n";
      first = false;
      appendLine(out, "  [AVISO] %s: %s", e.URL, e.FailureSummary);
    }
  }
  out += kStepRule;
  return out;
}

}  // namespace kavrilo::presenter
