#pragma once

#include <string_view>

namespace kavrilo::platform {

// Writes all of `data` to the process's standard error (file descriptor 2)
// in as few writes as the descriptor takes, resuming after interrupted ones,
// so a line under one caller's lock never interleaves with another process's
// output. A failing standard error is ignored: there is nowhere left to
// report it.
void WriteStandardError(std::string_view data);

}  // namespace kavrilo::platform
