#include "base/gofmt.h"
#include "nethealth/routing_table.h"

namespace kavrilo::nethealth {

// Linux desktops often lack netstat; the kernel's own table needs no tool.
base::Outcome<std::vector<RouteEntry>> systemRoutingTable(platform::CommandRunner&) {
  auto [routes, err] = platform::KernelRoutes();
  if (err) return {{}, base::wrapf("falha ao ler a tabela de roteamento: %w", err)};
  return {routeEntries(routes), {}};
}

}  // namespace kavrilo::nethealth
