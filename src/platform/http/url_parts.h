#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace kavrilo::platform {

// The parts of an absolute URL that name its server.
struct URLParts {
  std::string scheme;  // lower case, as in "https"
  std::string host;    // host name or address ("[::1]" for IPv6), plus ":port" when one is given
};

// Parses an absolute URL with any scheme. Failure: `parse "TEXT": ` (TEXT
// without a user name and password) and what
// is wrong with it.
base::Outcome<URLParts> ParseURL(std::string_view text);

}  // namespace kavrilo::platform
