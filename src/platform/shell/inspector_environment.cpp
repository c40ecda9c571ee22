/*
 * Removes the variables that start with one prefix from the process environment, in two passes,
 * unless automation is requested.
 */
#include "platform/shell/inspector_environment.h"

#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

namespace kavrilo::platform::shell {

namespace {

constexpr std::string_view kInspectorPrefix = "WEBKIT_INSPECTOR";

}  // namespace

void KeepInspectorVariablesOnlyForAutomation(bool automation) {
  if (automation) return;
  // Names first, removal after: unsetenv reshapes the array being walked.
  std::vector<std::string> names;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view variable(*entry);
    if (!variable.starts_with(kInspectorPrefix)) continue;
    // Copied as a string because unsetenv takes the bare name: "WEBKIT_INSPECTOR_SERVER=x" gives
    // "WEBKIT_INSPECTOR_SERVER".
    names.emplace_back(variable.substr(0, variable.find('=')));
  }
  for (const std::string& name : names) ::unsetenv(name.c_str());
}

}  // namespace kavrilo::platform::shell
