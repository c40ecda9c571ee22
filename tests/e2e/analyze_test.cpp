/*
 * Runs the built executable as a child process and checks that grading a report is repeatable: a
 * run writes a graded report, and analyzing that file gives back the same bytes, on standard
 * output or in a second file. It also checks how the analyze command turns down missing or
 * unusable input. Each test has a scratch directory that serves as the child's working directory,
 * so bare names such as r.json resolve inside it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/process/command_runner.h"
#include "support/temp_dir.h"

namespace kavrilo {
namespace {

// Nothing here needs a peer: every address the client could use is a closed
// loopback port, and the status page is not configured.
platform::RunResult kavrilo(const std::vector<std::string>& args, const testing::TempDir& dir) {
  auto [result, err] =
      platform::Run(KAVRILO_BINARY, args,
                    {.extraEnv = {"STATUS_PAGE_API_URL=", "KAVRILO_SERVER_API=http://127.0.0.1:9",
                                  "KAVRILO_PUBLIC_URL=http://127.0.0.1:9",
                                  "KAVRILO_ESTADUAL_URL=http://127.0.0.1:9", "KAVRILO_API_KEY="},
                     .workingDir = dir.path().string()});
  return result;
}

TEST(Analyze, RunGradesItsReportAndAnalyzeRegradesItUnchanged) {
  testing::TempDir dir;
  auto run = kavrilo({"run", "--steps", "0", "--no-upload", "--output", "r.json"}, dir);
  ASSERT_EQ(run.exitCode, 0) << run.stderrText;
  const std::string saved = testing::ReadFile(dir.path() / "r.json");
  const auto document = nlohmann::json::parse(saved);
  EXPECT_EQ(document["analysis"]["overall_status"], "✅ Bom");
  EXPECT_EQ(document["analysis"]["infra_status"], "✅ Bom");  // "not_configured" counts as good
  EXPECT_EQ(document["analysis"]["public_speedtest_ping_status"], "ℹ️ Info");
  EXPECT_EQ(document["analysis"]["deep_health_analysis"], nlohmann::json::array());

  auto again = kavrilo({"analyze", "r.json"}, dir);
  ASSERT_EQ(again.exitCode, 0) << again.stderrText;
  // Comparing raw text instead of parsed JSON also catches a change in key order, spacing or
  // number format. Standard output carries one newline more than the saved file; the file written
  // with --output below does not.
  EXPECT_EQ(again.stdoutText, saved + "\n");

  auto toFile = kavrilo({"analyze", "r.json", "--output", "again.json"}, dir);
  ASSERT_EQ(toFile.exitCode, 0) << toFile.stderrText;
  EXPECT_EQ(toFile.stdoutText, "");
  EXPECT_EQ(testing::ReadFile(dir.path() / "again.json"), saved);
}

TEST(Analyze, BadInputGetsOneLine) {
  testing::TempDir dir;
  dir.WriteFile("notes.txt", "not a report");
  // The first element spells out its type because nested braces alone give the loop nothing to
  // deduce an element type from. The cases are no file name, a file that does not exist, a file
  // that is not JSON, and --output without a value.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"analyze"},
                                               {"analyze", "missing.json"},
                                               {"analyze", "notes.txt"},
                                               {"analyze", "notes.txt", "--output"}}) {
    SCOPED_TRACE(args.size() > 1 ? args[1] : "no file");
    auto result = kavrilo(args, dir);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.stdoutText, "");
    EXPECT_TRUE(result.stderrText.starts_with("kavrilo: ")) << result.stderrText;
    EXPECT_EQ(std::count(result.stderrText.begin(), result.stderrText.end(), '\n'), 1)
        << result.stderrText;
  }
}

}  // namespace
}  // namespace kavrilo
