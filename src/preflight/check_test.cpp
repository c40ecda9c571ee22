#include "preflight/check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace kavrilo::preflight {
namespace {

namespace fs = std::filesystem;

std::string flags(const Capabilities& c) {
  std::string out;
  for (bool b : {c.CanPing, c.CanTraceroute, c.CanViewRoutes, c.CanGetMac, c.CanPowerShell}) {
    out += b ? '1' : '0';
  }
  return out;
}

// Real look-ups against a search path the test builds: tools/ holds a
// "traceroute" that fails whenever it runs; dirs/ holds a directory named
// "ping".
TEST(CheckTest, SearchPath) {
  testing::TempDir dir;
  fs::permissions(dir.WriteFile("tools/traceroute", "#!/bin/sh\nexit 1\n"), fs::perms::owner_all);
  fs::create_directories(dir.path() / "dirs" / "ping");
  const std::string tools = (dir.path() / "tools").string();
  const std::string dirs = (dir.path() / "dirs").string();

  struct Case {
    std::string name;
    std::optional<std::string> path;  // nullopt: PATH unset
    std::string want;                 // CanPing .. CanPowerShell as 0/1
  };
  const Case cases[] = {
      {"PATH unset", std::nullopt, "00000"},
      {"PATH empty", "", "00000"},
      {"a directory named ping is not the command", dirs, "00000"},
      {"present commands count even when they would fail", dirs + ":" + tools, "01000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScopedEnv env;
    env.SetOrUnset("PATH", c.path);
    const auto [caps, error] = Check(platform::LookPath, [] { return false; });
    EXPECT_FALSE(error);
    EXPECT_EQ(flags(caps), c.want);
  }
}

TEST(CheckTest, LooksUpTheToolsInOrderAndMapsEachToItsFlag) {
  std::vector<std::string> asked;
  const auto onlyTraceroute = [&](std::string_view name) {
    asked.emplace_back(name);
    return base::Outcome<std::string>{
        "/bin/x", name == "traceroute" ? base::Error() : base::Error("not found")};
  };
  for (const bool readable : {false, true}) {
    SCOPED_TRACE(readable);
    asked.clear();
    const auto [caps, error] = Check(onlyTraceroute, [readable] { return readable; });
    EXPECT_FALSE(error);
    EXPECT_EQ(flags(caps), readable ? "01100" : "01000");
    EXPECT_EQ(asked, (std::vector<std::string>{"ping", "traceroute"}));
  }
}

// On this machine the kernel's table is the source, whether or not netstat
// is installed.
TEST(CheckTest, KernelRoutingTableIsWhatCanViewRoutesReports) {
  testing::ScopedEnv env;
  env.Set("PATH", "/nonexistent");
  EXPECT_EQ(Check().value.CanViewRoutes, platform::RoutingTableReadable());
  EXPECT_TRUE(platform::RoutingTableReadable());
}

}  // namespace
}  // namespace kavrilo::preflight
