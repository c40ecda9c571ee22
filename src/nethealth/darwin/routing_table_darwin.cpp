/*
 * On macOS, the system's routing table is whatever getRoutingTable obtains through the given
 * runner.
 */
#include "nethealth/routing_table.h"

namespace kavrilo::nethealth {

base::Outcome<std::vector<RouteEntry>> systemRoutingTable(platform::CommandRunner& runner) {
  return getRoutingTable(runner);
}

}  // namespace kavrilo::nethealth
