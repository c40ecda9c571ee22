#pragma once

#include <string_view>

#include "base/error.h"

namespace kavrilo::platform {

// The gateway of the default IPv4 route in the text of /proc/net/route: the
// up route with destination and mask 0 that goes through a gateway, the one
// with the lowest metric when there are several (the first of equals).
// Fails with "nenhuma rota padrão encontrada" when there is none.
base::Outcome<std::string> parseDefaultGateway(std::string_view procNetRoute);

}  // namespace kavrilo::platform
