#pragma once

#include <map>
#include <string>
#include <string_view>

namespace kavrilo::platform {

// The KEY=value assignments of an os-release file, with shell-style quotes
// and backslash escapes removed. Comments and malformed lines are skipped.
std::map<std::string, std::string> parseOsRelease(std::string_view text);

}  // namespace kavrilo::platform
