#pragma once

#include <string>
#include <vector>

#include "base/error.h"

namespace kavrilo::platform {

// Replaces the running process with the executable at `path`, given `args`
// as its argument list (args[0] included) and this process's environment.
// Returns only when that fails, with the reason.
base::Error ReplaceProcess(const std::string& path, const std::vector<std::string>& args);

}  // namespace kavrilo::platform
