#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/netif/default_gateway.h"
#include "platform/netif/linux/proc_net_route.h"

namespace kavrilo::platform {

base::Outcome<std::string> DefaultGateway() {
  constexpr const char* kRouteFile = "/proc/net/route";
  std::ifstream file(kRouteFile);
  if (!file) {
    return {{}, base::Error(std::string("open ") + kRouteFile + ": " + strerrordesc_np(errno))};
  }
  std::ostringstream text;
  text << file.rdbuf();
  return parseDefaultGateway(text.str());
}

}  // namespace kavrilo::platform
