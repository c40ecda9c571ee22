#pragma once

#include <span>
#include <string_view>

namespace kavrilo::sysmetrics {

// One kind of security product recognised by a fragment of a process name.
struct SecurityPattern {
  std::string_view pattern;     // matched case-insensitively anywhere in the name
  std::string_view reportedAs;  // empty: the pattern less a trailing ".exe"
};

// The known security products, in the order they are tested.
std::span<const SecurityPattern> SecurityPatterns();

}  // namespace kavrilo::sysmetrics
