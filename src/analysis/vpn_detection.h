#pragma once

#include <string>

#include "json/fields.h"
#include "nethealth/network_health.h"
#include "report/analysis_results.h"

namespace kavrilo::analysis {

// What the VPN detection weighs, all from the run's report.
struct VPNEvidence {
  const json::List<nethealth::RouteEntry>& routes;
  const json::List<nethealth::InterfaceInfo>& interfaces;
  const json::List<nethealth::PingResult>& targetPings;
  const std::string& speedtestClientIP;  // the public speed test's view of the client
  const json::Map<json::List<nethealth::TraceHop>>& traceroutes;
  const std::string& estadualDetectedIP;  // as the state network velocimetro saw the client
  const std::string& internetDetectedIP;  // as the Internet velocimetro saw it
};

// Decides whether the machine works through a tunnel. A machine seen with the
// government's public address and an internal address outside the VPN pool
// sits on the state network itself. Otherwise each finding adds its points
// and its sentence; a weak score, or a single finding short of a strong one,
// is discarded as a false positive. Likelihood is capped at 100; 65 and more
// is a detection.
report::VPNAnalysisResult analyzeVPN(const VPNEvidence& evidence);

}  // namespace kavrilo::analysis
