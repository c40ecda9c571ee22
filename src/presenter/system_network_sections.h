#pragma once

#include <string>

#include "nethealth/network_health.h"
#include "presenter/layout.h"
#include "report/analysis_results.h"
#include "sysmetrics/metrics.h"

// The sections of the client machine (Etapa 1) and of its network (Etapa 2).
// Each returns its lines, every one ending in '\n'.
namespace kavrilo::presenter {

// Etapa 1; empty when the step has no timing and no logical core was counted.
std::string formatSystemMetrics(const StepTimings& timings, const sysmetrics::Metrics& metrics,
                                const report::AnalysisResults& analysis);

// Etapa 2; empty when the step has no timing and found no interface. DNS
// lookups are grouped by domain, the groups in domain order; traceroutes come
// in target order.
std::string formatNetworkHealth(const StepTimings& timings, const nethealth::NetworkHealth& health,
                                const report::AnalysisResults& analysis);

// The lines of one ping under the heading "# Ping para: <label>".
std::string formatPingResult(std::string_view label, const nethealth::PingResult& ping);

// The line of one DNS lookup.
std::string formatDNSQueryResult(const nethealth::DNSQueryResult& query);

// One line per hop; empty for no hop.
std::string formatTracerouteResult(const json::List<nethealth::TraceHop>& hops);

// The aligned routing table, starting with an empty line; empty for no route.
std::string formatRoutingTable(const json::List<nethealth::RouteEntry>& routes);

}  // namespace kavrilo::presenter
