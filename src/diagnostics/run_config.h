#pragma once

#include <set>
#include <string>
#include <vector>

#include "config/targets.h"
#include "report/full_report.h"

namespace kavrilo::diagnostics {

// What one run measures and who started it.
struct RunConfig {
  std::string ID;  // the session identifier
  report::ReportSource Source;
  std::string VelocimetroPublicURL;
  std::string VelocimetroEstadualURL;
  std::vector<config::EndpointConfig> AppHealthEndpoints;
  config::NetworkHealthConfig NetworkHealthTargets;
  config::DeepHealthConfig DeepHealthSettings;
};

// Step numbers 0 to 7 to run; empty means every step.
using StepSelection = std::set<int>;

}  // namespace kavrilo::diagnostics
