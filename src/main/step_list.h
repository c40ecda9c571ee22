#pragma once

#include <string_view>

#include "base/error.h"
#include "diagnostics/run_config.h"

namespace kavrilo::app {

// Reads a comma-separated list of step numbers such as "0,2,5". Every item
// must be a number from 0 to 7; blanks around items are allowed, an empty
// item is not. An empty text selects nothing special: every step.
base::Outcome<diagnostics::StepSelection> ParseStepList(std::string_view text);

}  // namespace kavrilo::app
