#pragma once

#include <string>
#include <vector>

#include "base/error.h"

namespace kavrilo::platform {

// One IPv4 route as the kernel holds it, addresses in dotted text.
struct KernelRoute {
  std::string destination;  // "10.8.0.0"; "0.0.0.0" for the default route
  int prefixLength = 0;     // 16; 0 for the default route
  std::string gateway;      // "0.0.0.0" for a route on the link itself
  std::string interface;    // "eth0"
};

// Whether this system's IPv4 routing table can be listed: the kernel's table
// is readable (Linux), or the `netstat` command is found (macOS).
bool RoutingTableReadable();

// The kernel's IPv4 routing table in the kernel's order. Linux only: macOS
// lists its table with `netstat`.
base::Outcome<std::vector<KernelRoute>> KernelRoutes();

}  // namespace kavrilo::platform
