#pragma once

#include <functional>
#include <string_view>

#include "main/controller.h"

namespace kavrilo::app {

// `kavrilo update [--check]` for the command-line client: with checkOnly,
// prints the running and latest versions and whether an update is available
// or mandatory; otherwise installs an available or mandatory update in place
// of the running executable. Results go to standard output, failures as one
// "kavrilo: ..." line to standard error. Returns the exit status: 0 on
// success or when current, 1 when the check or the installation failed (the
// executable then unchanged) or standard output could not be written; with
// checkOnly, 3 when an optional update is available and 4 when a mandatory
// one is.
int RunUpdateCommand(bool checkOnly, const ControllerParts& parts);

}  // namespace kavrilo::app
