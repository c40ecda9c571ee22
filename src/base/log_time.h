#pragma once

#include <string>

#include "base/time.h"

namespace kavrilo::base {

// 2006/01/02 15:04:05: the date and wall clock reading of `t` in its own
// zone, as log lines begin (defined beside the other formats, in time.cpp).
std::string FormatLogTime(const Time& t);

}  // namespace kavrilo::base
