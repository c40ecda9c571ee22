/*
 * Drives iostatDiskIOStats through a fake command runner, so iostat need not be installed. The
 * fake records each run, and the tests check both the returned list and how the runs were
 * requested: a help probe first, then the measurement, whose arguments depend on the probe. The
 * success test uses help text that mentions "-c"; the failure cases use a failing probe and so
 * also cover the short argument form.
 */
#include "sysmetrics/iostat_disk_io.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/log_capture.h"
#include "sysmetrics/log_tag.h"

namespace kavrilo::sysmetrics {
namespace {

// Answers the look-up and the two runs of iostat with canned outcomes and
// remembers how each run was asked for.
class FakeIostat final : public platform::CommandRunner {
 public:
  bool installed = true;
  base::Outcome<platform::RunResult> probe;
  base::Outcome<platform::RunResult> measurement;

  struct Call {
    std::string program;
    std::vector<std::string> args;
    platform::RunOptions options;
  };
  std::vector<Call> calls;

  base::Outcome<std::string> LookPath(std::string_view name) override {
    if (installed) return {"/usr/sbin/" + std::string(name), {}};
    return {{}, base::Error(R"(exec: "iostat": executable file not found in $PATH)")};
  }
  base::Outcome<platform::RunResult> Run(const std::string& program,
                                         const std::vector<std::string>& args,
                                         const platform::RunOptions& options) override {
    calls.push_back({program, args, options});
    // The call was stored just above, so a size of 1 means the first run, the probe. Use a new
    // fake for each iostatDiskIOStats call, or a second probe would get the measurement's answer.
    return calls.size() == 1 ? probe : measurement;
  }
};

// Three line feeds make four pieces, the last one empty, which is the fewest parseIostatOutput
// accepts.
const char* const kReport =
    "header\nheader\n"
    "disk0 12.00 30 0.40\n";

TEST(IostatDiskIOStatsTest, ProbeThenMeasurement) {
  FakeIostat iostat;
  iostat.probe.value.stdoutText = "usage: iostat [-CdIKoT?] [-c count] [-n devs]";
  iostat.measurement.value.stdoutText = kReport;

  const auto stats = iostatDiskIOStats(iostat, {{"disk0", "/"}});
  ASSERT_TRUE(stats.has_value());
  ASSERT_EQ(stats->size(), 1u);
  EXPECT_EQ((*stats)[0].Mountpoint, "/");
  // The report has one throughput figure, 0.40, which is split evenly between reading and writing.
  EXPECT_EQ((*stats)[0].ReadMBs, 0.2);

  ASSERT_EQ(iostat.calls.size(), 2u);
  const auto& probe = iostat.calls[0];
  EXPECT_EQ(probe.program, "iostat");
  EXPECT_EQ(probe.args, std::vector<std::string>{"-h"});
  EXPECT_EQ(probe.options.capture, platform::OutputCapture::kCombined);
  // The probe has no time limit; only the measurement does.
  EXPECT_EQ(probe.options.timeout, base::Duration::zero());

  const auto& run = iostat.calls[1];
  EXPECT_EQ(run.program, "iostat");
  EXPECT_EQ(run.args, (std::vector<std::string>{"-d", "-w", "5", "-c", "2"}));
  EXPECT_EQ(run.options.extraEnv, std::vector<std::string>{"LANG=C"});
  EXPECT_EQ(run.options.timeout, std::chrono::seconds(12));
  EXPECT_EQ(run.options.capture, platform::OutputCapture::kStdoutOnly);
}

TEST(IostatDiskIOStatsTest, Failures) {
  const std::string tag(kPlatformLogTag);
  struct Case {
    std::string name;
    bool installed;
    base::Outcome<platform::RunResult> measurement;
    std::size_t wantRuns;
    std::vector<std::string> wantLogs;
  };
  // Two of the failing runs carry a readable report, which shows that an error outranks the
  // output. "x\n" makes only two pieces, short of the four needed.
  const Case cases[] = {
      {"command missing",
       false,
       {},
       0,
       {tag + "comando iostat não encontrado, pulando coleta de disco"}},
      {"killed after 12 s",
       true,
       {{.stdoutText = kReport, .timedOut = true}, base::Error("signal: killed")},
       2,
       {tag + "iostat excedeu tempo limite e foi interrompido"}},
      {"exits with an error",
       true,
       {{.exitCode = 1, .stdoutText = kReport}, base::Error("exit status 1")},
       2,
       {tag + "erro ao executar iostat: exit status 1"}},
      {"unexpected output",
       true,
       {{.exitCode = 0, .stdoutText = "x\n"}, {}},
       2,
       {tag + "saída inesperada do iostat"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::LogCapture logs;
    FakeIostat iostat;
    iostat.installed = c.installed;
    // A failed probe does not stop the measurement; it only selects the bare count checked at the
    // end of the loop.
    iostat.probe = {{}, base::Error("exit status 1")};
    iostat.measurement = c.measurement;
    EXPECT_FALSE(iostatDiskIOStats(iostat, {}).has_value());
    EXPECT_EQ(iostat.calls.size(), c.wantRuns);
    EXPECT_EQ(logs.lines(), c.wantLogs);
    // With the command missing no run was recorded, and calls[1] would be out of range.
    if (c.wantRuns == 2) {
      EXPECT_EQ(iostat.calls[1].args, (std::vector<std::string>{"-d", "-w", "5", "2"}));
    }
  }
}

}  // namespace
}  // namespace kavrilo::sysmetrics
