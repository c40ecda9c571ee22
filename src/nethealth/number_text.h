#pragma once

#include <cstdint>
#include <string_view>

#include "base/time.h"

namespace kavrilo::nethealth {

// A decimal integer as a command printed it; 0 when it does not read as one.
int64_t integerOrZero(std::string_view text);

// A decimal number such as "12.5"; 0 when it does not read as one.
double realOrZero(std::string_view text);

// A time printed in milliseconds ("0.0005") as a duration, exactly as the
// decimal text says, the fraction of a nanosecond cut toward zero; 0 when it
// does not read as a number or is too large for a duration.
base::Duration millisecondsText(std::string_view text);

}  // namespace kavrilo::nethealth
