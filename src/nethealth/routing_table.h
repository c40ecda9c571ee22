#pragma once

#include <string_view>
#include <vector>

#include "base/error.h"
#include "nethealth/network_health.h"
#include "platform/netif/routes.h"
#include "platform/process/command_runner.h"

namespace kavrilo::nethealth {

// This system's routing table: the kernel's own on Linux (routeEntries of
// platform::KernelRoutes), netstat's on macOS (getRoutingTable). Defined per
// platform.
base::Outcome<std::vector<RouteEntry>> systemRoutingTable(platform::CommandRunner& runner);

// The kernel's routes as routing table rows: the destination with its prefix
// length ("10.8.0.0/16"), the default route (0.0.0.0/0) as
// "Default (0.0.0.0)", gateway and interface as the kernel gives them,
// metric 0.
std::vector<RouteEntry> routeEntries(const std::vector<platform::KernelRoute>& routes);

// Runs `netstat` for the numeric IPv4 routing table (platform::RoutingTableArgs)
// and parses it. Errors: "ferramenta 'netstat' não encontrada",
// "falha ao executar netstat: <cause>", or parseRoutingTable's.
base::Outcome<std::vector<RouteEntry>> getRoutingTable(platform::CommandRunner& runner);

// The rows of a routing table as netstat prints it, macOS's layout
// ("Routing tables" / "Internet:" / header / rows) and Linux's ("Kernel IP
// routing table" / header / rows) alike: for each row of at least 4 fields,
// destination (the word "default" as "Default (0.0.0.0)"), gateway and the
// last field as interface. Output without a single row fails with
// "[Routing Parser macOS] ERRO: Falha ao parsear tabela (formato desconhecido?). Output: "
// and the first 100 bytes quoted; empty output gives no rows and no error.
base::Outcome<std::vector<RouteEntry>> parseRoutingTable(std::string_view output);

}  // namespace kavrilo::nethealth
