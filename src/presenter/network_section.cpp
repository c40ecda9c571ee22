/*
 * Renders the network step of the text report (Etapa 2) as tree-drawn lines in Portuguese.
 * formatNetworkHealth first decides whether the section exists, then hands one growing string to a
 * chain of append helpers, each adding a subsection from the measurements in NetworkHealth, the
 * grades in AnalysisResults, or both; the order of the calls is the order on the page. Lists and
 * maps may be absent as well as empty, so they are tested before they are dereferenced. The four
 * formatters at the end build a string of their own and can be called alone.
 */
#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <vector>

#include "analysis/address_block.h"
#include "presenter/system_network_sections.h"
#include "presenter/tab_aligner.h"

namespace kavrilo::presenter {
namespace {

using std::chrono::duration_cast;
using std::chrono::microseconds;
using std::chrono::milliseconds;

// The IPv4 address of an "address/prefix" text in dotted decimal, also when
// written in IPv6 form (::ffff:a.b.c.d); nothing for texts that do not read
// so, for other IPv6 addresses and for loopback addresses.
std::optional<std::string> displayedIPv4(const std::string& text) {
  const std::size_t slash = text.find('/');
  if (slash == std::string::npos) return std::nullopt;
  const std::string_view address = std::string_view(text).substr(0, slash);
  const std::string_view prefix = std::string_view(text).substr(slash + 1);
  if (prefix.empty()) return std::nullopt;
  int bits = 0;
  for (const char c : prefix) {
    if (c < '0' || c > '9') return std::nullopt;
    // The cap also keeps bits from overflowing on a long run of digits: "99999" goes 9, 99, 999,
    // 1000, 1000.
    bits = std::min(bits * 10 + (c - '0'), 1000);  // anything past 128 is too long
  }
  const std::optional<analysis::IPAddress> parsed = analysis::ParseIPAddress(address);
  if (!parsed) return std::nullopt;
  analysis::IPAddress v4 = *parsed;
  if (v4.family == analysis::AddressFamily::IPv6) {
    static constexpr unsigned char kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (bits > 128 || !std::equal(kMappedPrefix, kMappedPrefix + 12, v4.bytes.begin())) {
      return std::nullopt;
    }
    // The IPv4 address sits in the bytes after the twelve of the mapped prefix; they move to the
    // front, where bytes[0] is read below.
    std::copy(v4.bytes.begin() + 12, v4.bytes.end(), v4.bytes.begin());
    v4.family = analysis::AddressFamily::IPv4;
  } else if (bits > 32) {
    return std::nullopt;
  }
  if (v4.bytes[0] == 127) return std::nullopt;
  return analysis::CanonicalText(v4);
}

// An interface keeps its heading line even when none of its addresses can be shown, as with one
// that has just fe80::1/64.
void appendInterfaces(std::string& out, const json::List<nethealth::InterfaceInfo>& interfaces) {
  out += "\n  --- Configuração de Rede Local ---\n";
  if (!interfaces || interfaces->empty()) {
    appendLine(out, "  └─ [%s] Nenhuma interface de rede ativa encontrada.", kAttention);
    return;
  }
  for (const nethealth::InterfaceInfo& iface : *interfaces) {
    appendLine(out, "  ├─ Interface: %s (%s)", iface.Name, iface.MAC);
    // The list of addresses may be absent, and the inner loop dereferences it.
    if (!iface.IPAddresses) continue;
    for (const std::string& text : *iface.IPAddresses) {
      if (auto address = displayedIPv4(text)) appendLine(out, "  │    └─ IPv4: %s", *address);
    }
  }
}

void appendSystemDNS(std::string& out, const json::List<std::string>& servers) {
  out += "\n  --- Servidores DNS do Sistema ---\n";
  if (!servers || servers->empty()) {
    appendLine(out, "  └─ [%s] Não foi possível detectar servidores DNS configurados.", kAttention);
    return;
  }
  for (std::size_t i = 0; i < servers->size(); ++i) {
    // treeGlyph is told whether this is the last entry: with three servers, i + 1 equals the size
    // at i = 2.
    appendLine(out, "%s %s", treeGlyph(i + 1 == servers->size()), (*servers)[i]);
  }
}

// The two ends of the scale are settled by Likelihood alone; IsDetected picks the wording just for
// values between them. A likelihood of 0 reads "Não Detectado" even with IsDetected set, 100 reads
// "Detectado" even without it, and 70 reads "Alta probabilidade (70%)" or "Baixa Probabilidade
// (70%)" depending on the flag.
std::string vpnVerdict(const report::VPNAnalysisResult& vpn) {
  if (vpn.Likelihood == 0) return "Uso de VPN: Não Detectado (0%)";
  if (vpn.Likelihood == 100) return "Uso de VPN: Detectado (100%)";
  if (vpn.IsDetected) {
    return base::gofmt::sprintf("Alta probabilidade (%d%%) de Uso de VPN.", vpn.Likelihood);
  }
  return base::gofmt::sprintf("Baixa Probabilidade (%d%%) de uso de VPN.", vpn.Likelihood);
}

void appendVPN(std::string& out, const report::VPNAnalysisResult& vpn) {
  out += "\n  --- Análise de Conectividade VPN ---\n";
  appendLine(out, "  Status: %s", vpn.Status);
  // At 0 the verdict is the last line of the block and takes the closing glyph, so any factors the
  // result carries are not listed.
  if (vpn.Likelihood == 0) {
    appendLine(out, "  └─ %s", vpnVerdict(vpn));
    return;
  }
  appendLine(out, "  ├─ %s", vpnVerdict(vpn));
  if (vpn.Factors && !vpn.Factors->empty()) {
    out += "  │  Evidências:\n";
    const std::vector<std::string>& factors = *vpn.Factors;
    for (std::size_t i = 0; i < factors.size(); ++i) {
      appendLine(out, "%s %s", i + 1 == factors.size() ? "  │   └─" : "  │   ├─", factors[i]);
    }
  }
  // Closes the tree opened by the "├─" verdict, whether or not factors were listed in between.
  out += "  └──────────────────────────────────────────\n";
}

void appendGateway(std::string& out, const nethealth::NetworkHealth& health,
                   const report::AnalysisResults& analysis) {
  out += "\n  --- Teste de Conectividade com o Gateway Padrão ---\n";
  appendLine(out, "  Status: %s", analysis.GatewayPingStatus);
  // An empty command and the word "unknown" both mean that there is no command to show.
  if (!health.PingCmd.empty() && health.PingCmd != "unknown") {
    appendLine(out, "  └─ Comando: %s", health.PingCmd);
  }
  // The target of the ping is the gateway's address; when it is empty there are no figures to
  // print, and one line says so instead.
  if (health.GatewayPing.Target.empty()) {
    appendLine(out, "  └─ [%s] Não foi possível determinar o IP do gateway.", kAttention);
  } else {
    out += formatPingResult("Gateway (" + health.GatewayPing.Target + ")", health.GatewayPing);
  }
}

// The two grades come before the test for an absent list, so they are printed even when no target
// was pinged.
void appendTargetPings(std::string& out, const json::List<nethealth::PingResult>& pings,
                       const report::AnalysisResults& analysis) {
  out += "\n  --- Teste de Qualidade de Link (Ping) para Alvos Específicos ---\n";
  appendLine(out, "  Status Ping Rede Estadual: %s", analysis.RedeEstadualPingStatus);
  appendLine(out, "  Status Ping Internet: %s", analysis.InternetPingStatus);
  if (!pings) return;
  for (const nethealth::PingResult& ping : *pings) {
    // A result without a target would get a heading with nothing after the colon, so it is
    // skipped.
    if (!ping.Target.empty()) out += formatPingResult(ping.Target, ping);
  }
}

void appendDNSQueries(std::string& out, const json::List<nethealth::DNSQueryResult>& queries,
                      const report::AnalysisResults& analysis) {
  out += "\n  --- Teste de Velocidade de Resolução DNS ---\n";
  appendLine(out, "  Status DNS Rede Estadual: %s", analysis.RedeEstadualDNSStatus);
  appendLine(out, "  Status DNS Internet: %s", analysis.InternetDNSStatus);
  appendLine(out, "  Status DNS do Sistema: %s", analysis.SystemDNSStatus);
  if (!queries) return;
  // Domain order, so that the same report always reads the same.
  std::map<std::string_view, std::vector<const nethealth::DNSQueryResult*>> groups;
  // The map holds views and pointers into queries, which must stay unchanged while the groups are
  // in use. Within a domain the lookups keep their input order: z.gov via 1, a.gov via 2 and z.gov
  // via 3 come out as a.gov with 2, then z.gov with 1 and 3.
  for (const nethealth::DNSQueryResult& query : *queries) groups[query.Domain].push_back(&query);
  for (const auto& [domain, group] : groups) {
    out += '\n';
    appendLine(out, "# Resolvendo domínio: %s", domain);
    for (const nethealth::DNSQueryResult* query : group) out += formatDNSQueryResult(*query);
  }
}

void appendTraceroutes(std::string& out, const nethealth::NetworkHealth& health) {
  const bool any = health.Traceroutes && !health.Traceroutes->empty();
  // Without routes the heading appears just for the mode "skipped", where it shows that the test
  // belongs to the run; for another mode the subsection is left out.
  if (!any && health.TracerouteMode != "skipped") return;
  out += "\n  --- Teste de Rota (Traceroute) ---\n";
  if (!health.TracerouteCmd.empty() && health.TracerouteCmd != "unknown") {
    appendLine(out, "  └─ Comando: %s", health.TracerouteCmd);
  }
  // The loop below dereferences Traceroutes, which may be absent when the mode is "skipped".
  if (!any) return;
  for (const auto& [target, hops] : *health.Traceroutes) {
    out += '\n';
    appendLine(out, "# Rota para: %s", target);
    out += formatTracerouteResult(hops);
  }
}

void appendDivergence(std::string& out, const nethealth::NetworkHealth& health,
                      const report::AnalysisResults& analysis) {
  // Either sign is enough to show the block: a status text or the flag set by the measurement. It
  // is left out when both are missing.
  if (analysis.EstadualDivergencyStatus.empty() && !health.EstadualDivergency) return;
  out += '\n';
  appendLine(out, " --- %s de Rede detectada ---", analysis.EstadualDivergencyStatus);
  out +=
      " Teste de Ping ICMP falhou, porém HTTP Ping teve sucesso.\n"
      "      Investigar:\n"
      "        ├─ Possível bloqueio de firewall.\n"
      "        └─ Inconsistência na tabela de roteamento.\n";
}

std::string joinedOrNone(const json::List<std::string>& addresses) {
  if (!addresses || addresses->empty()) return "nenhum endereço";
  std::string out;
  for (const std::string& a : *addresses) {
    // The separator goes in before an entry once there is text in front of it, so two addresses
    // give "a, b" with no comma at either end.
    if (!out.empty()) out += ", ";
    out += a;
  }
  return out;
}

// A document written before the comparison existed has no grade for it and
// shows nothing.
void appendDNSAnswerComparison(std::string& out, const report::AnalysisResults& analysis) {
  if (analysis.DNSConsistencyStatus.empty()) return;
  out += "\n  --- Respostas DNS: Sistema x Rede Estadual ---\n";
  const auto& comparisons = analysis.DNSAnswerComparisons;
  // A grade without comparisons still gets its heading, and the grade moves to a closing line that
  // explains why there is nothing to list.
  if (!comparisons || comparisons->empty()) {
    appendLine(out,
               "  └─ Status: %s (nada a comparar: a rede estadual não respondeu ou o sistema já "
               "usa os servidores dela)",
               analysis.DNSConsistencyStatus);
    return;
  }
  appendLine(out, "  Status: %s", analysis.DNSConsistencyStatus);
  for (std::size_t i = 0; i < comparisons->size(); ++i) {
    const report::DNSAnswerComparison& c = (*comparisons)[i];
    appendLine(out, "%s %s: %s (sistema: %s / rede estadual: %s)",
               treeGlyph(i + 1 == comparisons->size()), c.Domain, c.Verdict,
               joinedOrNone(c.SystemAddresses), joinedOrNone(c.EstadualAddresses));
  }
}

// Settings come out as name=value pairs in the map's order, for example "http_proxy=p:3128"; an
// absent map and an empty one both read "nenhum".
std::string proxyText(const json::Map<std::string>& settings) {
  if (!settings || settings->empty()) return "nenhum";
  std::string out;
  for (const auto& [name, value] : *settings) {
    if (!out.empty()) out += ", ";
    out += name + "=" + value;
  }
  return out;
}

std::string pageText(const nethealth::InterceptionCheck& c) {
  if (c.Verdict.empty()) return "não verificada";
  if (c.Verdict == "sem_resposta") return "sem resposta (" + c.Error + ")";
  // The parenthesis opened here is closed by the return, after the optional location.
  std::string out = base::gofmt::sprintf("%s (HTTP %d", c.Verdict, c.StatusCode);
  if (!c.Location.empty()) out += " para " + c.Location;
  return out + ")";
}

std::string probeNameText(const nethealth::InterceptionCheck& c) {
  if (c.DNSVerdict.empty()) return "não verificado";
  std::string out = c.ProbeName.empty() ? c.DNSVerdict : c.ProbeName + ": " + c.DNSVerdict;
  // The test keeps joinedOrNone from adding "(nenhum endereço)" when the probe name did not
  // resolve. An error follows in parentheses of its own, so both can appear.
  if (c.ProbeAddresses && !c.ProbeAddresses->empty())
    out += " (" + joinedOrNone(c.ProbeAddresses) + ")";
  if (!c.DNSError.empty()) out += " (" + c.DNSError + ")";
  return out;
}

// Shown only for documents that carry its grades.
void appendInterception(std::string& out, const nethealth::InterceptionCheck& check,
                        const report::AnalysisResults& analysis) {
  if (analysis.InterceptionStatus.empty()) return;
  out += "\n  --- Portal Cativo, Proxy e Reescrita de DNS ---\n";
  appendLine(out, "  ├─ Página de teste  : %s %s", pageText(check), analysis.InterceptionStatus);
  // Via is the one optional line; it stands in the middle so that the first and last lines keep
  // their glyphs with or without it.
  if (!check.Via.empty()) appendLine(out, "  ├─ Via              : %s", check.Via);
  appendLine(out, "  ├─ Proxy no ambiente: %s", proxyText(check.ProxySettings));
  appendLine(out, "  └─ Nome inexistente : %s %s", probeNameText(check), analysis.DNSRewriteStatus);
}

}  // namespace

std::string formatNetworkHealth(const StepTimings& timings, const nethealth::NetworkHealth& health,
                                const report::AnalysisResults& analysis) {
  const bool hasInterfaces = health.InterfaceInfo && !health.InterfaceInfo->empty();
  // A timing or an interface is enough for the section. The timing test runs on the entry for this
  // step, and an entry of 0 counts as none.
  if (!hasTiming(timings, "nethealth") && !hasInterfaces) return {};
  std::string out = "\n";
  appendLine(out, "--- [Etapa 2] Resultados do Diagnóstico de Rede %s ---",
             formatStepTime(timings, "nethealth"));
  appendInterfaces(out, health.InterfaceInfo);
  appendSystemDNS(out, health.SystemDNS.Servers);
  // The heading is added here and not by formatRoutingTable, so the same test has to guard both;
  // otherwise a heading could stand over an empty table.
  if (health.RoutingTable && !health.RoutingTable->empty()) {
    out += "\n  --- Tabela de Roteamento (IPv4) ---\n";
    out += formatRoutingTable(health.RoutingTable);
  }
  appendVPN(out, analysis.VPNAnalysis);
  appendGateway(out, health, analysis);
  appendTargetPings(out, health.TargetPings, analysis);
  appendDNSQueries(out, health.DNSQueries, analysis);
  appendTraceroutes(out, health);
  appendDivergence(out, health, analysis);
  appendDNSAnswerComparison(out, analysis);
  appendInterception(out, health.Interception, analysis);
  out += kStepRule;
  return out;
}

std::string formatPingResult(std::string_view label, const nethealth::PingResult& ping) {
  std::string out;
  appendLine(out, "# Ping para: %s", label);
  appendLine(out, "  ├─ Perda de Pacotes: %.1f%%", ping.PacketLossPercent);
  // Without a single reply there are no times to show. The test uses the unrounded loss, so 99.96
  // prints as "100.0%" and is still followed by the four durations.
  if (ping.PacketLossPercent >= 100) {
    out += "  └─ Latência Média  : (sem resposta)\n";
    return out;
  }
  appendLine(out, "  ├─ Latência (Média): %v", ping.AvgLatency);
  appendLine(out, "  ├─ Latência (Mín.) : %v", ping.MinLatency);
  appendLine(out, "  ├─ Latência (Máx.) : %v", ping.MaxLatency);
  appendLine(out, "  └─ Jitter (Desvio) : %v", ping.Jitter);
  return out;
}

std::string formatDNSQueryResult(const nethealth::DNSQueryResult& query) {
  // duration_cast cuts towards zero: 1,999,999 ns is shown as 1 ms.
  const int64_t ms = duration_cast<milliseconds>(query.LookupTime).count();
  std::string out;
  if (!query.Error.empty()) {
    // Fifteen columns hold the longest dotted IPv4 address; a longer server name is not cut and
    // pushes the rest of its line to the right.
    appendLine(out, "  ├─ Via Servidor %-15s: Falhou (%d ms) - Erro: %s", query.Server, ms,
               query.Error);
  } else {
    // Just the first address is shown. The view points into query and is used before the function
    // returns; a lookup without addresses leaves the text after the arrow empty.
    const std::string_view first = query.Addresses && !query.Addresses->empty()
                                       ? std::string_view(query.Addresses->front())
                                       : std::string_view();
    appendLine(out, "  ├─ Via Servidor %-15s: OK (%d ms) -> %s", query.Server, ms, first);
  }
  return out;
}

std::string formatTracerouteResult(const json::List<nethealth::TraceHop>& hops) {
  std::string out;
  if (!hops) return out;
  for (const nethealth::TraceHop& hop : *hops) {
    if (hop.Success) {
      // The latency is cut to whole microseconds, so 12,345,678 ns reads 12.345ms and 999 ns reads
      // 0s.
      appendLine(out, "  %2d. %-15s (%v)", hop.TTL, hop.Address,
                 duration_cast<microseconds>(hop.Latency));
    } else {
      appendLine(out, "  %2d. * * *", hop.TTL);
    }
  }
  return out;
}

std::string formatRoutingTable(const json::List<nethealth::RouteEntry>& routes) {
  if (!routes || routes->empty()) return {};
  // Tabs separate the cells and newlines the rows until AppendAligned replaces them with padding,
  // so a cell's text must not contain either.
  std::string table =
      "\n"
      "  DESTINO\tGATEWAY\tINTERFACE\tMÉTRICA\n"
      "  -------\t-------\t---------\t-------\n";
  for (const nethealth::RouteEntry& route : *routes) {
    // A metric of 0 or less leaves its cell empty, while the tab before it stays, so the row still
    // has four cells.
    appendLine(table, "  %s\t%s\t%s\t%s", cutText(route.Destination, 45, 42),
               cutText(route.Gateway, 30, 27), cutText(route.Interface, 25, 22),
               route.Metric > 0 ? std::to_string(route.Metric) : std::string());
  }
  std::string out;
  // The 64 bytes a row are an estimate of the padding to come; they affect the number of
  // allocations and not the text.
  out.reserve(table.size() + 64 * routes->size());
  AppendAligned(out, table, 4);
  return out;
}

}  // namespace kavrilo::presenter
