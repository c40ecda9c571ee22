#pragma once

#include <string_view>

#include "base/error.h"

namespace kavrilo::platform {

// Whether a request can be built for `url`: an absolute URL with a scheme and
// a host that the transfer library can parse. A scheme it cannot speak still
// passes (the exchange itself then fails, as for any unreachable peer).
// Failure: `parse "<url>": <the parser's reason>`, the URL shown without a
// user name and password.
base::Error CheckRequestURL(std::string_view url);

}  // namespace kavrilo::platform
