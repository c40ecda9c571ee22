/*
 * Checks RunPingTest and RunTraceroute against a FakeCommandRunner with one prepared reply, so the
 * outcome follows from the texts in the tables. Each case sets up a new runner, makes one call and
 * compares the error text and the result. Unless the tool is marked missing, the recorded call is
 * then checked for its arguments and for how its output was captured.
 */
#include "nethealth/ping_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nethealth/fake_command_runner.h"
#include "nethealth/traceroute_command.h"

namespace kavrilo::nethealth {
namespace {

// At 100% loss the parser returns before it looks for round-trip times, so this text needs no such
// line.
constexpr const char* kLossSummary =
    "--- 192.0.2.1 ping statistics ---\n"
    "3 packets transmitted, 0 received, 100% packet loss, time 2040ms\n";

TEST(RunPingTestTest, OutcomesOfTheCommand) {
  struct Case {
    std::string name;
    bool missing;
    FakeCommandRunner::Reply reply;
    int64_t wantSent;
    double wantLoss;
    std::string wantTarget, wantError;
  };
  const Case cases[] = {
      {"non-zero exit after the summary is parsed",
       false,
       {.stdoutText = kLossSummary, .error = "exit status 1"},
       3,
       100,
       "192.0.2.1",
       ""},
      {"failure without output",
       false,
       {.stderrText = "ping: connect: Network is unreachable\n", .error = "exit status 2"},
       0,
       0,
       "",
       "falha ao executar comando ping: exit status 2 - ping: connect: Network is unreachable"},
      {"no route, message ending in CR LF",
       false,
       {.stderrText = "ping: connect: No route to host\r\n", .error = "exit status 2"},
       0,
       0,
       "",
       "falha ao executar comando ping: exit status 2 - ping: connect: No route to host"},
      {"not installed", true, {}, 0, 0, "", "comando 'ping' não encontrado no PATH do sistema"},
      {"output without a summary",
       false,
       {.stdoutText = "PING 192.0.2.1\n"},
       0,
       0,
       "192.0.2.1",
       "[Ping Parser Unix] não foi possível parsear as estatísticas de pacotes (PT ou EN)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeCommandRunner runner;
    // LookPath then fails and RunPingTest returns before Run, which is why the call checks below
    // leave this case out.
    if (c.missing) runner.SetMissing("ping");
    runner.SetReply("ping", "192.0.2.1", c.reply);
    const auto [got, err] = RunPingTest(runner, probePing(), "192.0.2.1", 3);
    EXPECT_EQ(err.message(), c.wantError);
    EXPECT_EQ(got.Target, c.wantTarget);
    EXPECT_EQ(got.PacketsSent, c.wantSent);
    EXPECT_DOUBLE_EQ(got.PacketLossPercent, c.wantLoss);
    if (!c.missing) {
      const auto calls = runner.calls();
      ASSERT_EQ(calls.size(), 1u);
      EXPECT_EQ(calls[0].args, probePing().Args("192.0.2.1", 3));
      // The failure text quotes standard error, while standard output goes to the parser, so the
      // two must arrive apart.
      EXPECT_EQ(calls[0].capture, platform::OutputCapture::kSeparate);
    }
  }
}

TEST(RunTracerouteTest, OutcomesOfTheCommand) {
  struct Case {
    std::string name;
    bool missing;
    FakeCommandRunner::Reply reply;
    // Only the number of hops is compared. A hop without an answer counts too: the line of three
    // asterisks brings the first case to 2.
    size_t wantHops;
    std::string wantError;
  };
  // Empty output is an error only together with a failed run: a normal exit that prints nothing
  // gives no hops and an empty error text.
  const Case cases[] = {
      {"hops after a non-zero exit",
       false,
       {.stdoutText = " 1  192.0.2.1  0.5 ms  0.4 ms  0.4 ms\n 2  * * *\n",
        .error = "exit status 1"},
       2,
       ""},
      {"ends normally but prints nothing", false, {.stdoutText = ""}, 0, ""},
      {"failure without output",
       false,
       {.error = "signal: killed"},
       0,
       "falha ao executar comando traceroute: signal: killed"},
      {"not installed", true, {}, 0, "comando 'traceroute' não encontrado no PATH do sistema"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeCommandRunner runner;
    if (c.missing) runner.SetMissing("traceroute");
    runner.SetReply("traceroute", "192.0.2.9", c.reply);
    const auto [hops, err] = RunTraceroute(runner, probeTraceroute(), "192.0.2.9");
    EXPECT_EQ(err.message(), c.wantError);
    EXPECT_EQ(hops.size(), c.wantHops);
    if (!c.missing) {
      const auto calls = runner.calls();
      ASSERT_EQ(calls.size(), 1u);
      EXPECT_EQ(calls[0].args, probeTraceroute().Args("192.0.2.9"));
      // Unlike ping's, the failure text wanted here ends with the execution error and quotes no
      // standard error.
      EXPECT_EQ(calls[0].capture, platform::OutputCapture::kStdoutOnly);
    }
  }
}

}  // namespace
}  // namespace kavrilo::nethealth
