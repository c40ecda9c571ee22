/*
 * Builds the verdict section as a text tree in one string, from the summary down to the overall
 * reasons, closed by the step rule.
 */
#include "presenter/frame_sections.h"

namespace kavrilo::presenter {

std::string formatDiagnosis(const report::Diagnosis& d) {
  // Segment alone decides: without it even a filled Summary or OverallReasons is not shown.
  if (d.Segment.empty()) return {};
  std::string out = "\n--- [Diagnóstico] Onde está o problema ---\n";
  appendLine(out, "  ├─ Resumo    : %s", d.Summary);
  appendLine(out, "  ├─ Segmento  : %s (%s)", d.Segment, d.Status);
  appendLine(out, "  ├─ Confiança : %s", d.Confidence);
  // Absent and empty lists read alike; testing presence first keeps the dereferences valid.
  if (!d.Evidence || d.Evidence->empty()) {
    out += "  ├─ Evidências: nenhuma\n";
  } else {
    out += "  ├─ Evidências:\n";
    for (const report::DiagnosisEvidence& e : *d.Evidence) {
      appendLine(out, "  │    %s [%s] %s", e.Grade, e.Segment, e.Finding);
    }
  }
  // Last branch of the tree, so its items carry no "│".
  if (!d.OverallReasons || d.OverallReasons->empty()) {
    out += "  └─ Motivos do status geral: nenhum\n";
  } else {
    out += "  └─ Motivos do status geral:\n";
    for (const std::string& reason : *d.OverallReasons) appendLine(out, "       %s", reason);
  }
  out += kStepRule;
  return out;
}

}  // namespace kavrilo::presenter
