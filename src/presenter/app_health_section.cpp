/*
 * Builds the text of the quick application health step: a table with one row per endpoint, then a
 * detailed block for those that need a closer look. While the rows are built, stateWord picks each
 * state and flags the entry. Flagged entries are collected as pointers and go to appendAttention
 * once the table has been aligned. Sanity-check URLs are judged in reverse, since they are
 * expected to fail.
 */
#include <chrono>
#include <vector>

#include "config/targets.h"
#include "presenter/service_sections.h"
#include "presenter/tab_aligner.h"

namespace kavrilo::presenter {
namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;
using Endpoint = report::AnalyzedEndpointResult;

bool isDown(const Endpoint& e) { return e.OverallStatus.find("DOWN") != std::string::npos; }

bool isSanityCheck(const Endpoint& e) { return config::IsSanityCheckURL(e.URL); }

bool allPhasesGood(const Endpoint& e) {
  return e.TTFBStatus == report::kStatusGood && e.DNSLookupStatus == report::kStatusGood &&
         e.TCPConnectionStatus == report::kStatusGood &&
         e.TLSHandshakeStatus == report::kStatusGood;
}

// The table's state word, and whether the entry needs a closer look.
std::string stateWord(const Endpoint& e, bool& attention) {
  // Tested before the plain DOWN case because the outcome is inverted: a sanity check that is down
  // gets CHECK and no flag, one that answers gets ERROR and is flagged.
  if (isSanityCheck(e)) {
    attention = !isDown(e);
    return attention ? "❌ ERROR" : "✅ CHECK";
  }
  if (isDown(e)) {
    attention = true;
    return "❌ DOWN";
  }
  // Being up is not enough to escape the flag: a status starting with 200 whose DNS grade is not
  // good still reads UP but is flagged.
  if (e.OverallStatus.starts_with("200")) {
    attention = !allPhasesGood(e);
    return "✅ UP";
  }
  // Other answers, such as a 404, show their own status text and are flagged whatever the phase
  // grades say.
  attention = true;
  return base::gofmt::sprintf("⚠️ %s", e.OverallStatus);
}

void appendSlowPhase(std::string& out, std::string_view format,
                     const report::StatusIndicator& grade, std::chrono::nanoseconds measured) {
  if (grade != report::kStatusGood) appendLine(out, format, measured, grade);
}

void appendAttention(std::string& out, const std::vector<const Endpoint*>& entries) {
  out += "\n  --- Análise Detalhada de Pontos de Atenção ---\n";
  for (const Endpoint* e : entries) {
    // Only ordinary endpoints reach this branch, since stateWord leaves a sanity check that is
    // down unflagged.
    if (isDown(*e)) {
      appendLine(out, "  [❌ DOWN] %s", e->URL);
      appendLine(out, "    └─ Motivo: %s", cutText(e->Error, 100, 100));
    } else if (isSanityCheck(*e)) {
      appendLine(out, "  [❌ ERRO SANE] %s", e->URL);
      out += "    └─ Motivo: O teste de sanidade deveria ter falhado, mas obteve sucesso.\n";
    } else {
      appendLine(out, "  [⚠️ ATENÇÃO] %s", e->URL);
      appendSlowPhase(out, "    └─ DNS Lento: %v %s", e->DNSLookupStatus, e->RawDNSLookup);
      appendSlowPhase(out, "    └─ TCP Lento: %v %s", e->TCPConnectionStatus, e->RawTCPConnection);
      appendSlowPhase(out, "    └─ TLS Lento: %v %s", e->TLSHandshakeStatus, e->RawTLSHandshake);
      appendSlowPhase(out, "    └─ TTFB Lento: %v %s", e->TTFBStatus, e->RawServerProcessing);
    }
  }
}

}  // namespace

std::string formatAppHealthResults(const json::List<Endpoint>& endpoints,
                                   const StepTimings& timings) {
  const bool any = endpoints && !endpoints->empty();
  if (!hasTiming(timings, "apphealth") && !any) return {};
  std::string out = "\n";
  appendLine(out, "--- [Etapa 3] Resultado do Teste Rápido de Saúde das Aplicações %s ---",
             formatStepTime(timings, "apphealth"));
  std::string table =
      "ENDPOINT\tESTADO\tTTFB\tDNS\tTCP\tTLS\tTOTAL\n"
      "--------\t------\t----\t---\t---\t---\t-----\n";
  // Points into *endpoints, so that list must stay unchanged until appendAttention has run.
  std::vector<const Endpoint*> attention;
  if (any) {
    for (const Endpoint& e : *endpoints) {
      bool needsLook = false;
      const std::string state = stateWord(e, needsLook);
      if (needsLook) attention.push_back(&e);
      // A URL over 45 bytes keeps at most 42 and gains three dots, so it never exceeds 45. Times
      // are truncated to whole milliseconds, 12.9 ms becoming 12 ms.
      appendLine(table, "%s\t%s\t%v\t%v\t%v\t%v\t%v", cutText(e.URL, 45, 42), state,
                 duration_cast<milliseconds>(e.RawServerProcessing),
                 duration_cast<milliseconds>(e.RawDNSLookup),
                 duration_cast<milliseconds>(e.RawTCPConnection),
                 duration_cast<milliseconds>(e.RawTLSHandshake),
                 duration_cast<milliseconds>(e.TotalTime));
    }
  }
  AppendAligned(out, table, 2);
  if (!attention.empty()) appendAttention(out, attention);
  out += kStepRule;
  return out;
}

}  // namespace kavrilo::presenter
