#include "platform/shell/inspector_environment.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

namespace kavrilo::platform::shell {
namespace {

std::optional<std::string> variable(const char* name) {
  const char* value = ::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

// A window opened without --automation must not listen on an inspector port
// that something in its environment asked for.
TEST(InspectorEnvironment, KeptOnlyForAutomation) {
  const char* inspector[] = {"WEBKIT_INSPECTOR_SERVER", "WEBKIT_INSPECTOR_HTTP_SERVER"};
  for (const bool automation : {true, false}) {
    SCOPED_TRACE(automation);
    for (const char* name : inspector) ::setenv(name, "127.0.0.1:9", 1);
    ::setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
    KeepInspectorVariablesOnlyForAutomation(automation);
    for (const char* name : inspector) {
      EXPECT_EQ(variable(name).has_value(), automation) << name;
    }
    EXPECT_EQ(variable("WEBKIT_DISABLE_COMPOSITING_MODE"), "1");
  }
  for (const char* name : inspector) ::unsetenv(name);
  ::unsetenv("WEBKIT_DISABLE_COMPOSITING_MODE");
}

}  // namespace
}  // namespace kavrilo::platform::shell
