/*
 * Runs LookPath over a table of PATH values and names against a small tree of real files,
 * comparing both the returned value and the exact error text. The fixture builds the tree anew for
 * each test, and the expected paths are composed from its location. A case may expect a value and
 * an error together, as the relative element does.
 */
#include "platform/process/look_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace kavrilo::platform {
namespace {

namespace fs = std::filesystem;

// first/ holds a directory named "ping" and a non-executable "tool";
// second/ holds executable "ping" and "tool".
class LookPathTest : public ::testing::Test {
 protected:
  // The second/ files get mode 0700 explicitly. The first/tool cases depend on WriteFile leaving
  // that file without an execute bit.
  void SetUp() override {
    fs::create_directories(dir_.path() / "first" / "ping");
    dir_.WriteFile("first/tool", "#!/bin/sh\n");
    for (const char* name : {"second/ping", "second/tool"}) {
      fs::permissions(dir_.WriteFile(name, "#!/bin/sh\n"), fs::perms::owner_all);
    }
  }

  std::string at(const std::string& rel) const { return (dir_.path() / rel).string(); }

  testing::TempDir dir_;
};

TEST_F(LookPathTest, SearchesPathInOrder) {
  const std::string first = at("first"), second = at("second");
  // Same directory as second but without a leading slash, so the match is found and then refused.
  const std::string relativeSecond = fs::relative(second, fs::current_path()).string();
  struct Case {
    std::string name;
    std::optional<std::string> path;  // nullopt: PATH unset
    std::string lookFor;
    std::string wantValue;
    // Empty means that success is expected.
    std::string wantError;
  };
  // In the case with empty elements, ":" + first + "::" splits into four elements, three of them
  // empty. These stand for the current directory, so the case needs a working directory with no
  // executable "ping" in it.
  const Case cases[] = {
      {"unset PATH", std::nullopt, "ping", "",
       R"(exec: "ping": executable file not found in $PATH)"},
      {"empty PATH", "", "ping", "", R"(exec: "ping": executable file not found in $PATH)"},
      {"directory named like the command is skipped", first + ":" + second, "ping",
       second + "/ping", ""},
      {"directory only", first, "ping", "", R"(exec: "ping": executable file not found in $PATH)"},
      {"non-executable file is skipped", first + ":" + second, "tool", second + "/tool", ""},
      {"non-executable file only", first, "tool", "",
       R"(exec: "tool": executable file not found in $PATH)"},
      {"trailing slash on element", second + "/", "ping", second + "/ping", ""},
      {"empty elements are skipped when nothing is there", ":" + first + "::", "ping", "",
       R"(exec: "ping": executable file not found in $PATH)"},
      {"relative element finds but refuses", relativeSecond, "ping", relativeSecond + "/ping",
       R"(exec: "ping": cannot run executable found relative to current directory)"},
      {"name with slash is checked directly", "", at("second/ping"), at("second/ping"), ""},
      {"name with slash, not executable", second, at("first/tool"), "",
       "exec: \"" + at("first/tool") + "\": permission denied"},
      {"name with slash, a directory", second, at("first/ping"), "",
       "exec: \"" + at("first/ping") + "\": is a directory"},
      {"name with slash, missing", second, at("first/none"), "",
       "exec: \"" + at("first/none") + "\": stat " + at("first/none") +
           ": no such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared inside the loop, so each case gets its own object, destroyed before the next case
    // starts.
    testing::ScopedEnv env;
    env.SetOrUnset("PATH", c.path);
    const auto [value, error] = LookPath(c.lookFor);
    EXPECT_EQ(value, c.wantValue);
    EXPECT_EQ(error.failed(), !c.wantError.empty());
    EXPECT_EQ(error.message(), c.wantError);
  }
}

}  // namespace
}  // namespace kavrilo::platform
