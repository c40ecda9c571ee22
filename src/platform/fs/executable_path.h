#pragma once

#include <string>

#include "base/error.h"

namespace kavrilo::platform {

// The absolute path of the running executable.
base::Outcome<std::string> ExecutablePath();

}  // namespace kavrilo::platform
