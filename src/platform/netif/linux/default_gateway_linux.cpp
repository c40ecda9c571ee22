/*
 * Reads the kernel's route file and extracts the default gateway; a read error is returned before
 * any parsing.
 */
#include "platform/netif/default_gateway.h"
#include "platform/netif/linux/proc_net_route.h"

namespace kavrilo::platform {

base::Outcome<std::string> DefaultGateway() {
  auto [text, err] = readProcNetRoute();
  if (err) return {{}, err};
  return parseDefaultGateway(text);
}

}  // namespace kavrilo::platform
