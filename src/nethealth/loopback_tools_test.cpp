// The system's own ping and traceroute, against 127.0.0.1 only.

#include <gtest/gtest.h>

#include <string>

#include "nethealth/ping_command.h"
#include "nethealth/traceroute_command.h"
#include "platform/process/command_runner.h"

namespace kavrilo::nethealth {
namespace {

constexpr const char* kLoopback = "127.0.0.1";

// Why the tool cannot be used here, or empty when it can: not installed, or
// the container forbids the sockets it needs.
std::string unusable(platform::CommandRunner& runner, const std::string& tool,
                     const std::vector<std::string>& probeArgs) {
  // Looked up first, so that a tool that is absent is not mistaken for one that is refused its
  // sockets.
  if (runner.LookPath(tool).error) return tool + " is not installed";
  // Combined capture puts standard error into stdoutText as well, which is where the refusal texts
  // are searched below.
  const auto [result, err] =
      runner.Run(tool, probeArgs, {.capture = platform::OutputCapture::kCombined});
  if (!err) return "";
  const std::string& text = result.stdoutText;
  if (text.find("not permitted") != std::string::npos ||
      text.find("Permission denied") != std::string::npos) {
    return tool + " may not open its sockets here: " + text;
  }
  // Other failures count as usable: the test then runs and fails visibly instead of being skipped.
  return "";
}

TEST(LoopbackToolsTest, PingSummaryOfTheRealCommand) {
  auto runner = platform::MakeCommandRunner();
  if (auto why = unusable(*runner, "ping", {"-c", "1", kLoopback}); !why.empty()) {
    GTEST_SKIP() << why;
  }
  const auto [got, err] = RunPingTest(*runner, probePing(), kLoopback, 2);
  ASSERT_FALSE(err) << err.message();
  EXPECT_EQ(got.Target, kLoopback);
  EXPECT_EQ(got.PacketsSent, 2);
  EXPECT_EQ(got.PacketsRecv, 2);
  EXPECT_EQ(got.PacketLossPercent, 0);
  // Latencies stay 0 without a round-trip line, so a maximum above 0 proves that the line was
  // found and converted.
  EXPECT_GT(got.MaxLatency, base::Duration::zero());
  EXPECT_LE(got.MinLatency, got.AvgLatency);
  EXPECT_LE(got.AvgLatency, got.MaxLatency);
}

TEST(LoopbackToolsTest, TracerouteOfTheRealCommand) {
  auto runner = platform::MakeCommandRunner();
  // One hop, one query and a one second wait keep this trial run short.
  if (auto why =
          unusable(*runner, "traceroute", {"-n", "-m", "1", "-q", "1", "-w", "1", kLoopback});
      !why.empty()) {
    GTEST_SKIP() << why;
  }
  const auto [hops, err] = RunTraceroute(*runner, probeTraceroute(), kLoopback);
  ASSERT_FALSE(err) << err.message();
  // Loopback answers at the first hop, so the trace must end there with a single entry.
  ASSERT_EQ(hops.size(), 1u);
  EXPECT_EQ(hops[0].TTL, 1);
  EXPECT_EQ(hops[0].Address, kLoopback);
  EXPECT_TRUE(hops[0].Success);
  EXPECT_GT(hops[0].Latency, base::Duration::zero());
}

}  // namespace
}  // namespace kavrilo::nethealth
