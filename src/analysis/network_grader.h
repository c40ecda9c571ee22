#pragma once

#include <string_view>

#include "nethealth/network_health.h"
#include "publicspeedtest/result.h"
#include "report/analysis_results.h"
#include "report/full_report.h"

namespace kavrilo::analysis {

// Fills the gateway, state network and Internet ping grades, the state
// network connectivity (and the divergence grade when the run found one), the
// three DNS grades, the comparison of the system's DNS answers with the state
// resolvers', the captive portal and DNS rewriting grades and the VPN verdict.
void gradeNetwork(const nethealth::NetworkHealth& network,
                  const publicspeedtest::Result& publicSpeedtest,
                  const report::VelocimetroResult& publicVelocimetro,
                  const report::VelocimetroResult& estadualVelocimetro,
                  report::AnalysisResults& results);

// Whether a ping target is one of the state network's hosts, or one of the
// Internet's (the public resolvers and the maker's public host).
bool isEstadualTarget(std::string_view target);
bool isInternetTarget(std::string_view target);

// The grade of one target ping: bad when nothing came back, attention above
// the tolerated loss, otherwise by the mean latency in whole milliseconds.
report::StatusIndicator gradeTargetPing(const nethealth::PingResult& ping);

// The gateway ping's grade: info when no gateway was found or ping's summary
// could not be read (no request counted), bad on any loss, otherwise by the
// mean latency in whole milliseconds.
report::StatusIndicator gradeGatewayPing(const nethealth::PingResult& ping);

}  // namespace kavrilo::analysis
