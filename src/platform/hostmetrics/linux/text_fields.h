#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace kavrilo::platform {

// Small text helpers for the kernel's /proc files. The views point into the
// text passed in.

// Lines without their '\n'; a final line without one is included.
std::vector<std::string_view> splitLines(std::string_view text);
// Fields separated by runs of blanks or tabs.
std::vector<std::string_view> splitFields(std::string_view line);
std::string_view trim(std::string_view text);
// Decimal digits as a number; 0 when the text is not one.
uint64_t parseUnsigned(std::string_view text);

// The whole content of a file of at most 16 MiB. Files under /proc report a
// size of 0, so it is read to the end rather than by size.
base::Outcome<std::string> readTextFile(const std::string& path);

}  // namespace kavrilo::platform
