/*
 * Counts the routing table as readable when looking up `netstat` gives no error.
 */
#include "platform/netif/routes.h"
#include "platform/process/look_path.h"

namespace kavrilo::platform {

bool RoutingTableReadable() { return !LookPath("netstat").error; }

}  // namespace kavrilo::platform
