#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "nethealth/command_lines.h"
#include "nethealth/dns_query.h"
#include "nethealth/interception_check.h"
#include "nethealth/interfaces.h"
#include "nethealth/network_health.h"
#include "platform/process/command_runner.h"

namespace kavrilo::nethealth {

// Every machine fact and side effect the network health step uses, so tests
// can hand it fakes and never reach the real gateway or DNS servers.
struct Facilities {
  std::shared_ptr<platform::CommandRunner> commands;  // ping, traceroute, netstat on macOS
  InterfaceLister listInterfaces;
  std::function<base::Outcome<std::string>()> defaultGateway;
  // Whether the routing table can be listed here, and its rows.
  std::function<bool()> routingTableReadable;
  std::function<base::Outcome<std::vector<RouteEntry>>()> routingTable;
  std::string resolverFile;
  HostLookup lookupHost;
  // The settled command lines; probePing and probeTraceroute in the product.
  std::function<const ToolCommand&()> probePing;
  std::function<const ToolCommand&()> probeTraceroute;
  // The captive portal, proxy and DNS rewriting check; asked only when the
  // targets name a connectivity page.
  InterceptionFacilities interception;
  // Told what the step is doing ("alvo 3/8", "traceroute 1/4") as it goes,
  // from the step's threads; may be empty.
  std::function<void(const std::string& what)> onProgress;
};

// The real machine: the system command runner, its interfaces and default
// gateway, /etc/resolv.conf, lookups on UDP port 53, the fixed command lines.
Facilities SystemFacilities();

}  // namespace kavrilo::nethealth
