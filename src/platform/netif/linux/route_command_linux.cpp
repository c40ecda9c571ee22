/*
 * Gives `netstat` its Linux arguments, without naming an address family.
 */
#include "platform/netif/route_command.h"

namespace kavrilo::platform {

std::vector<std::string> RoutingTableArgs() { return {"-rn"}; }

}  // namespace kavrilo::platform
