#pragma once

#include <string_view>

#include "base/error.h"
#include "platform/speedtest/server.h"

namespace kavrilo::platform::speedtest {

// Reads the user out of the service's configuration document
// (<settings><client ip lat lon isp country .../>). Fails when the text is not
// XML, has no client element, or the client's lat/lon are not coordinates.
base::Outcome<User> ParseClientConfig(std::string_view xml);

// A latitude or longitude text: a whole decimal number within +-limit.
bool ParseCoordinate(std::string_view text, double limit, double& out);

}  // namespace kavrilo::platform::speedtest
