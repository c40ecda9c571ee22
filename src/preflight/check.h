#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "platform/netif/routes.h"
#include "platform/process/look_path.h"
#include "preflight/capabilities.h"

namespace kavrilo::preflight {

// How a command is found by name; platform::LookPath on a real run.
using Lookup = std::function<base::Outcome<std::string>(std::string_view name)>;

// Looks up "ping" and "traceroute", in that order, and sets each flag when
// its look-up succeeds; nothing is run. CanViewRoutes says whether the
// routing table can be listed (platform::RoutingTableReadable: the kernel's
// table on Linux, `netstat` on macOS). CanGetMac and CanPowerShell are always
// false. The error is always empty: a missing tool is only a false flag.
base::Outcome<Capabilities> Check(
    const Lookup& lookPath = platform::LookPath,
    const std::function<bool()>& routesReadable = platform::RoutingTableReadable);

}  // namespace kavrilo::preflight
