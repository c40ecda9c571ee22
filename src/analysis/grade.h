#pragma once

#include <cstdint>
#include <string_view>

#include "base/time.h"
#include "config/targets.h"
#include "report/status_indicator.h"

namespace kavrilo::analysis {

// For figures that are worse when larger: bad at or above the bad limit,
// attention at or above the warning limit, good below.
report::StatusIndicator gradeHigherIsWorse(double value, const config::Limits& limits);

// For rates, worse when smaller: bad below the bad limit, attention below the
// warning limit, good at or above it.
report::StatusIndicator gradeLowerIsWorse(double value, const config::Limits& limits);

// The worse of two of the grades good, attention and bad; any other text
// (info, empty) counts as good.
report::StatusIndicator worseOf(const report::StatusIndicator& a, const report::StatusIndicator& b);

// The whole milliseconds of a duration, the fraction dropped (19.9 ms is 19).
int64_t wholeMilliseconds(base::Duration d);

}  // namespace kavrilo::analysis
