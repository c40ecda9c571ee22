#pragma once

#include "nethealth/network_health.h"
#include "report/status_indicator.h"

namespace kavrilo::analysis {

// The plain-HTTP check: good when the known page came back, bad behind a
// captive portal, attention for a proxy asking for credentials or another
// answer, info when nothing answered or the check did not run.
report::StatusIndicator gradeInterception(const nethealth::InterceptionCheck& check);

// The name that cannot exist: good when the resolver said so, attention when
// it gave an address (answers are rewritten), info when it failed or the
// check did not run.
report::StatusIndicator gradeDNSRewrite(const nethealth::InterceptionCheck& check);

}  // namespace kavrilo::analysis
