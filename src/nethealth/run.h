#pragma once

#include "base/error.h"
#include "config/targets.h"
#include "nethealth/facilities.h"
#include "nethealth/network_health.h"

namespace kavrilo::nethealth {

// What the network health step gives: the state network verdict, the record
// filled as far as the run got, and every failure of the run joined as
// "first; second; ...".
struct RunOutcome {
  bool estadualReachable = false;
  NetworkHealth health;
  base::Error error;
};

// Step 2 of a diagnostic run. In order: the state network pre-test (pings to
// the "10." targets), interfaces, system DNS servers, routing table, the
// gateway ping alone, then every target ping and every DNS lookup at once,
// then the traceroutes one after the other. Tests that need the state network
// are left out when the pre-test fails, and so are lookups against internal
// servers unless the system itself uses them. No failure stops the step.
// Blocks for the whole step (about two ping runs plus the traceroutes).
RunOutcome Run(const config::NetworkHealthConfig& config, const Facilities& facilities);

// Run on the real machine (SystemFacilities()).
RunOutcome Run(const config::NetworkHealthConfig& config);

}  // namespace kavrilo::nethealth
