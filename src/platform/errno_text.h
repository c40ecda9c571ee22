#pragma once

#include <string>

namespace kavrilo::platform {

// The system's reason for an errno value, in English whatever the locale and
// starting in lower case, as error texts carry it ("no such file or directory").
std::string ErrnoText(int err);

}  // namespace kavrilo::platform
