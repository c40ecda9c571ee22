#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "platform/netif/routes.h"

namespace kavrilo::platform {

inline constexpr const char* kProcNetRoute = "/proc/net/route";

// The text of /proc/net/route, read with a size limit far above any real
// table (each route is one 128-byte line).
base::Outcome<std::string> readProcNetRoute(const std::string& path = kProcNetRoute);

// The gateway of the default IPv4 route in the text of /proc/net/route: the
// up route with destination and mask 0 that goes through a gateway, the one
// with the lowest metric when there are several (the first of equals).
// Fails with "nenhuma rota padrão encontrada" when there is none.
base::Outcome<std::string> parseDefaultGateway(std::string_view procNetRoute);

// Every well-formed row of /proc/net/route in order; the header and lines
// that do not read as a route are skipped. The prefix length counts the
// mask's bits.
std::vector<KernelRoute> parseKernelRoutes(std::string_view procNetRoute);

}  // namespace kavrilo::platform
