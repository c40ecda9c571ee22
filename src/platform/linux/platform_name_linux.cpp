/*
 * Supplies the fixed platform name for Linux as a view of a string literal, which never expires.
 */
#include "platform/shell/shell.h"

namespace kavrilo::platform::shell {

std::string_view PlatformName() { return "Linux"; }

}  // namespace kavrilo::platform::shell
