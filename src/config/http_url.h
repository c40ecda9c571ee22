#pragma once

#include <string_view>

namespace kavrilo::config {

// Whether `url` is an absolute HTTP or HTTPS URL: "http://" or "https://"
// (any case), an optional user name and password before '@', a host (a name,
// or an IPv6 address in brackets), an optional port of 1 to 5 digits up to
// 65535, and then anything without blanks or control characters. Such a value
// names its server itself; anything else would be guessed at by the transfer
// library, which looks a bare word up as a host name.
bool IsAbsoluteHTTPURL(std::string_view url);

}  // namespace kavrilo::config
