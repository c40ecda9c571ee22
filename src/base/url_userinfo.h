#pragma once

#include <string>
#include <string_view>

namespace kavrilo::base {

// `url` without the user name and password of its authority, as it may be
// shown, logged or stored: "http://user:pass@host:8080/p" gives
// "http://host:8080/p". The authority begins after the first "//" and ends
// at the first '/', '?' or '#' after it; everything in it up to its last '@'
// is dropped. Text without "//", or without '@' in the authority, comes back
// unchanged.
std::string WithoutUserinfo(std::string_view url);

}  // namespace kavrilo::base
