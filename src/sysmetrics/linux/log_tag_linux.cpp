/*
 * Defines the Linux log tag; the included extern declaration gives the const external linkage.
 */
#include "sysmetrics/log_tag.h"

namespace kavrilo::sysmetrics {

const std::string_view kPlatformLogTag = "sysmetrics(linux): ";

}  // namespace kavrilo::sysmetrics
