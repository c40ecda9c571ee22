/*
 * Lists the routes by reading and parsing the kernel's route file; the readability check asks for
 * read permission without opening it.
 */
#include <unistd.h>

#include "platform/netif/linux/proc_net_route.h"
#include "platform/netif/routes.h"

namespace kavrilo::platform {

bool RoutingTableReadable() { return ::access(kProcNetRoute, R_OK) == 0; }

base::Outcome<std::vector<KernelRoute>> KernelRoutes() {
  auto [text, err] = readProcNetRoute();
  if (err) return {{}, err};
  return {parseKernelRoutes(text), {}};
}

}  // namespace kavrilo::platform
