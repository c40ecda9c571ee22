#pragma once

#include <string_view>

namespace kavrilo::sysmetrics {

// Start of the log lines of the collectors that differ by platform (disks):
// "sysmetrics(linux): " or "sysmetrics(darwin): ".
extern const std::string_view kPlatformLogTag;

}  // namespace kavrilo::sysmetrics
