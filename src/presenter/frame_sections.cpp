/*
 * Formats the parts of the report around the probe sections: title, header, failed steps, tool
 * check, support box and footer. Each function reads the report and returns its own text, sharing
 * no state with the others. Two of them depend on order: formatReportHeader leaves its block open,
 * and formatExecutionErrors must follow it to write the closing rule. The header, support box and
 * footer take the locator from locatorText, so they show the same fallback.
 */
#include "presenter/frame_sections.h"

#include "base/time.h"
#include "base/utf8.h"

namespace kavrilo::presenter {
namespace {

// formatReportFooter searches for the opening words of this text, so a change of wording must be
// made there too.
constexpr std::string_view kNoLocator = "Não disponível. Solicite Importação Manual.";

// The view points into the report or at the constant, so the report must outlive it.
std::string_view locatorText(const report::FullReport& report) {
  return report.PublicID.empty() ? kNoLocator : std::string_view(report.PublicID);
}

}  // namespace

std::string formatPlatformHeader(const report::FullReport& report) {
  const std::string_view version = report.Source.ClientVersion.empty()
                                       ? "desconhecida"
                                       : std::string_view(report.Source.ClientVersion);
  const std::string title =
      base::gofmt::sprintf("------ Kavrilo (Versão %s) - Plataforma: %s / %s ------", version,
                           report.SysMetrics.OS, report.SysMetrics.Arch);
  // Counted in code points, not bytes: "Versão" is 6 characters but 7 bytes in UTF-8, and a rule
  // sized in bytes would stick out past the title.
  const std::string rule(base::CodePointCount(title), '-');
  std::string out;
  // Room for the title, two rules that are at most as long in bytes, and the four newlines.
  out.reserve(3 * title.size() + 4);
  out += rule;
  out += '\n';
  out += title;
  out += '\n';
  out += rule;
  out += "\n\n";
  return out;
}

std::string formatReportHeader(const report::AnalyzedReport& analyzed) {
  const report::FullReport& report = analyzed.Report;
  std::string out = "=============== INICIO - RELATÓRIO DE DIAGNÓSTICO COMPLETO ===============\n";
  appendLine(out, "ID do Teste    : %s", report.ID);
  appendLine(out, "Localizador    : %s", locatorText(report));
  appendLine(out, "Data/Hora      : %s", base::FormatRFC1123(report.Timestamp));
  appendLine(out, "Status Geral   : %s", analyzed.Analysis.OverallStatus);
  appendLine(out, "Execução       : %s (Testes realizados com sucesso técnico)",
             report.ExecutionScore);
  appendLine(out, "Infraestrutura : %s (Status dos serviços monitorados)",
             analyzed.Analysis.InfraStatus);
  return out;
}

// A report without a step log gives the same result as one without failures.
std::string formatExecutionErrors(const report::FullReport& report) {
  std::string failures;
  if (report.ExecutionLog.Steps) {
    for (const report::ExecutionStep& step : *report.ExecutionLog.Steps) {
      // A step that was never attempted is not a failure, even if it carries an error text.
      if (!step.Attempted || step.Success) continue;
      appendLine(failures, "  ❌ Módulo '%s': %s", step.Name,
                 step.Error.empty() ? "Erro desconhecido na execução da etapa"
                                    : std::string_view(step.Error));
    }
  }
  // kHeaderRule ends the block opened by formatReportHeader, so it is written on both paths; with
  // failures it comes after the list and kWideRule.
  if (failures.empty()) return std::string(kHeaderRule);
  std::string out = "\n";
  appendLine(out, "[%s] FALHAS CRÍTICAS DE EXECUÇÃO DETECTADAS:", kAttention);
  out += failures;
  out += kWideRule;
  out += kHeaderRule;
  return out;
}

std::string formatPreflightResults(const preflight::Capabilities& capabilities,
                                   const StepTimings& timings) {
  // CanGetMac and CanPowerShell are not consulted because no line below prints them. A timing of 0
  // does not count as a timing here, yet formatStepTime would still print it as 0.00s when a tool
  // was found.
  if (!hasTiming(timings, "preflight") && !capabilities.CanPing && !capabilities.CanTraceroute &&
      !capabilities.CanViewRoutes) {
    return {};
  }
  auto verdict = [](bool found) { return found ? "[OK]\n" : "[NÃO ENCONTRADO]\n"; };
  std::string out = "\n";
  appendLine(out, "--- [Etapa 0] Verificação de Ferramentas do Sistema %s ---",
             formatStepTime(timings, "preflight"));
  out += "  ├─ Comando 'ping' ......................... ";
  out += verdict(capabilities.CanPing);
  out += "  ├─ Comando 'traceroute'/'tracert' ......... ";
  out += verdict(capabilities.CanTraceroute);
  out += "  └─ Comando 'ip'/'route'/'netstat' ......... ";
  out += verdict(capabilities.CanViewRoutes);
  out += kStepRule;
  return out;
}

std::string formatSupportBox(const report::AnalyzedReport& analyzed) {
  std::string out =
      "\n"
      "==================-----[ 🎧 SUPORTE TÉCNICO ORVANTE 🎧 ]-----==================\n"
      "\n"
      "Para agilizar seu atendimento, informe os seguintes dados ao abrir o chamado:\n"
      "\n";
  appendLine(out, "  ┌─ Localizador : %s", locatorText(analyzed.Report));
  appendLine(out, "  └─ Data/Hora   : %s", base::FormatRFC1123(analyzed.Report.Timestamp));
  out +=
      "\n"
      "===============================================================================\n";
  return out;
}

std::string formatReportFooter(const report::AnalyzedReport& analyzed) {
  const report::FullReport& report = analyzed.Report;
  const std::string_view locator = locatorText(report);
  std::string out =
      "\n\n"
      "================= FIM - RELATÓRIO DE DIAGNÓSTICO COMPLETO ================\n";
  appendLine(out, "Localizador    : %s", locator);
  // True for the fallback of locatorText: without a locator, the test ID is what remains to
  // identify the report.
  if (locator.find("Não disponível") != std::string_view::npos) {
    appendLine(out, "ID do Teste    : %s", report.ID);
  }
  appendLine(out, "Status Geral   : %s", analyzed.Analysis.OverallStatus);
  appendLine(out, "Execução       : %s", report.ExecutionScore);
  appendLine(out, "Infraestrutura : %s", analyzed.Analysis.InfraStatus);
  out += kHeaderRule;
  return out;
}

}  // namespace kavrilo::presenter
