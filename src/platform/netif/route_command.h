#pragma once

#include <string>
#include <vector>

namespace kavrilo::platform {

// The arguments of `netstat` that print this system's numeric IPv4 routing
// table: "-rn" "-f" "inet" on macOS; "-rn" on Linux, whose net-tools print the
// IPv4 table by default under a "Kernel IP routing table" title.
std::vector<std::string> RoutingTableArgs();

}  // namespace kavrilo::platform
