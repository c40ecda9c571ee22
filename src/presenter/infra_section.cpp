/*
 * Writes the status page section: the overall grade, then the problems seen in each snapshot taken
 * during the run. A good grade ends the section with one sentence, before any snapshot is
 * examined. Otherwise formatInfraStatus prints a block per snapshot that has issues or a
 * collection error, and formatIssueTree walks the nested issues.
 */
#include "base/time.h"
#include "presenter/service_sections.h"

namespace kavrilo::presenter {
namespace {

std::string_view stepLabel(std::string_view step) {
  static constexpr std::pair<std::string_view, std::string_view> kLabels[] = {
      {"start", "Início da Execução"},
      {"preflight", "Etapa 0 - Verificação de Ferramentas"},
      {"sysmetrics", "Etapa 1 - Coleta de Métricas de Sistema"},
      {"nethealth", "Etapa 2 - Diagnóstico de Rede"},
      {"apphealth", "Etapa 3 - Teste Rápido de Aplicações"},
      {"velocimetro_internet", "Etapa 4 - Velocímetro ORVANTE (Internet)"},
      {"velocimetro_estadual", "Etapa 5 - Velocímetro ORVANTE (Estadual)"},
      {"public_speedtest", "Etapa 6 - Teste de Velocidade Público (Ookla)"},
      {"deephealth", "Etapa 7 - Inspeção Profunda"},
      {"end", "Finalização do Teste"},
  };
  for (const auto& [id, label] : kLabels) {
    if (id == step) return label;
  }
  // An unknown step is shown by its own identifier; this view points at the caller's text, which
  // must outlive it.
  return step;
}

// The match is exact and case-sensitive, so "ok" gets the question mark.
std::string_view issueIcon(std::string_view status) {
  if (status == "OK" || status == "Normal" || status == "operational") return "📂";
  if (status == "maintenance") return "🔧";
  if (status == "average" || status == "warning" || status == "degraded") return "⚠️";
  if (status == "high" || status == "outage" || status == "disaster") return "❌";
  return "❓";
}

}  // namespace

// Writes an issue and then its children, each level two blanks deeper: from an indent of 4, a
// grandchild starts at 8. Recursion ends where Children is null or empty.
void formatIssueTree(std::string& out, std::string_view indent, const statuspage::Issue& issue) {
  appendLine(out, "%s%s %s (%s)", indent, issueIcon(issue.Status), issue.Name, issue.Status);
  if (!issue.Children) return;
  const std::string deeper = std::string(indent) + "  ";
  for (const statuspage::Issue& child : *issue.Children) formatIssueTree(out, deeper, child);
}

std::string formatInfraStatus(const report::AnalyzedReport& analyzed) {
  const auto& snapshots = analyzed.StatusPage;
  if (!snapshots || snapshots->empty()) return {};
  const report::StatusIndicator& status = analyzed.Analysis.InfraStatus;
  std::string out = "\n--- [Infraestrutura] Status dos Serviços (Status Page) ---\n";
  appendLine(out, "  Status Geral: %s", status);
  if (status == report::kStatusGood) {
    out += "  └─ Todos os serviços monitorados estavam operacionais durante o teste.\n";
    out += kWideRule;
    return out;
  }
  bool printed = false;
  for (const statuspage::Snapshot& snapshot : *snapshots) {
    const bool hasIssues = snapshot.Issues && !snapshot.Issues->empty();
    // A snapshot with nothing to tell is skipped. One that passes with an empty Error therefore
    // has issues, which is why the loop below can dereference Issues without a check.
    if (!hasIssues && snapshot.Error.empty()) continue;
    printed = true;
    out += '\n';
    appendLine(out, "  [%s - %s]", stepLabel(snapshot.StepID),
               base::FormatClock(snapshot.Timestamp));
    // An error takes the place of the issues, even if the snapshot has some.
    if (!snapshot.Error.empty()) {
      appendLine(out, "    ❌ Erro de Coleta: %s", snapshot.Error);
      continue;
    }
    for (const statuspage::Issue& issue : *snapshot.Issues) formatIssueTree(out, "    ", issue);
  }
  // Reached when the grade is not good but no snapshot holds an issue or an error.
  if (!printed) out += "  └─ Não foi possível detalhar os incidentes.\n";
  out += kWideRule;
  return out;
}

}  // namespace kavrilo::presenter
