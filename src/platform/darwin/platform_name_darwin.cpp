/*
 * Supplies the fixed platform name text for the macOS build.
 */
#include "platform/shell/shell.h"

namespace kavrilo::platform::shell {

std::string_view PlatformName() { return "Darwin (MacOS)"; }

}  // namespace kavrilo::platform::shell
