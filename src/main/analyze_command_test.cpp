/*
 * Drives AnalyzeReportFile end to end on real files in temporary directories, through a helper
 * that captures both streams and the exit status. One fixture supplies a rich report with outdated
 * grades, and the expected text comes from calling analysis::Analyze and json::Encode directly on
 * the same values, so a mismatch points at how the command reads, combines or writes them. The
 * failure tests check the status and the message, and several of them also what is left on disk.
 */
#include "main/analyze_command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "analysis/analyze.h"
#include "json/json.h"
#include "main/report_file.h"
#include "support/temp_dir.h"

namespace kavrilo::app {
namespace {

using std::chrono::milliseconds;

// A saved document with something of every kind the format holds: a public
// locator, times with their zone, single-precision numbers, escaped texts,
// maps, absent and empty lists, and a stale analysis.
report::AnalyzedReport savedDocument() {
  report::FullReport r;
  r.ID = "0123456789abcdef0123456789abcdef";
  r.PublicID = "ABC-123";
  r.Source = {
      .Type = "cli", .BinaryName = "kavrilo", .FullPath = "/opt/kavrilo", .ClientVersion = "1.0.0"};
  // Nine fractional digits and a -03:00 offset: the command's output matches the expected text
  // only if reading the file keeps both.
  r.Timestamp = base::ParseRFC3339("2025-10-14T09:30:00.123456789-03:00").value;
  r.StepTimings = std::map<std::string, int64_t>{{"preflight", 3}, {"sysmetrics", 1200}};
  r.ExecutionScore = "2/2";
  r.SysMetrics.CPUUsagePercent = 61.25;
  r.SysMetrics.TopMemProcs =
      std::vector<sysmetrics::ProcessInfo>{{.PID = 7, .Name = "a<b>&c", .MemoryPercent = 12.3f}};
  r.NetHealth.GatewayPing = {.Target = "192.168.0.1", .AvgLatency = milliseconds(2)};
  r.NetHealth.RoutingTable = std::vector<nethealth::RouteEntry>{
      {.Destination = "Default (0.0.0.0)", .Gateway = "192.168.0.1", .Interface = "eth0"}};
  r.NetHealth.Traceroutes = std::map<std::string, json::List<nethealth::TraceHop>>{
      {"8.8.8.8", std::vector<nethealth::TraceHop>{{.TTL = 1, .Address = "192.168.0.1"}}}};
  r.AppHealth = std::vector<apphealth::EndpointResult>{};
  r.PublicSpeedtestResult.Error = "Etapa ignorada pelo usuário";
  report::AnalysisResults stale;
  stale.OverallStatus = "❌ Ruim";
  stale.CPUStatus = "stale";
  return {
      .Report = r,
      .Analysis = stale,
      .StatusPage =
          std::vector<statuspage::Snapshot>{
              {.StepID = "start",
               .Timestamp = base::ParseRFC3339("2025-10-14T12:30:00Z").value,
               .GlobalState = "degraded",
               .Issues = std::vector<statuspage::Issue>{{.Name = "Portal", .Status = "degraded"}}}},
  };
}

// Drops the encode error and returns just the text, so it suits only documents known to be
// encodable.
std::string indented(const report::AnalyzedReport& document) {
  return json::Encode(document, json::Style::kIndented).value;
}

struct Outcome {
  int status;
  std::string out, err;
};

Outcome analyze(const AnalyzeOptions& options) {
  std::ostringstream out, err;
  const int status = AnalyzeReportFile(options, out, err);
  return {status, out.str(), err.str()};
}

TEST(AnalyzeCommand, RegradesASavedReportAndKeepsEverythingElse) {
  testing::TempDir dir;
  // Kept const and passed by copy below, because the same value yields the input file, the
  // expected text and the check that the two differ.
  const report::AnalyzedReport saved = savedDocument();
  const auto input = dir.WriteFile("report.json", indented(saved));

  // What the run would have written, had it graded the same report.
  const std::string want = indented(analysis::Analyze(saved.StatusPage, saved.Report));
  // Guards the comparisons below: if grading left the stale analysis as it was, a command that
  // merely copied its input would pass too.
  ASSERT_NE(want, indented(saved));

  auto toStdout = analyze({.inputPath = input.string()});
  EXPECT_EQ(toStdout.status, 0) << toStdout.err;
  EXPECT_EQ(toStdout.err, "");
  // Standard output ends with a newline; the file checked further down holds exactly the encoded
  // text without one.
  EXPECT_EQ(toStdout.out, want + "\n");

  const auto output = dir.path() / "graded.json";
  auto toFile = analyze({.inputPath = input.string(), .outputPath = output.string()});
  EXPECT_EQ(toFile.status, 0) << toFile.err;
  EXPECT_EQ(toFile.out, "");
  EXPECT_EQ(testing::ReadFile(output), want);
  // The mask keeps the nine permission bits, which must equal 0600: read and write for the owner,
  // nothing for group or others.
  EXPECT_EQ(std::filesystem::status(output).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  // Its own output goes through again unchanged, also in place.
  auto again = analyze({.inputPath = output.string(), .outputPath = output.string()});
  // Input and output are the same path here, so the report must be fully read before it is
  // replaced. The text stays the same because grading depends on the report and status page, not
  // on the grades already stored.
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(testing::ReadFile(output), want);
}

TEST(AnalyzeCommand, AnalysisInTheFileIsNeverRead) {
  // The second variant gives overall_status a number where the record holds text. Decoding it
  // would be a kind mismatch, so success shows that the member is skipped rather than read and
  // overwritten.
  for (const std::string analysis : {"", R"(, "analysis": {"overall_status": 42})"}) {
    SCOPED_TRACE(analysis);
    testing::TempDir dir;
    const auto input = dir.WriteFile(
        "report.json",
        R"({"report": {"id": "0123456789abcdef0123456789abcdef"}, "status_page": [])" + analysis +
            "}");
    auto result = analyze({.inputPath = input.string()});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find(R"("overall_status": "✅ Bom")"), std::string::npos) << result.out;
    // The empty list must stay [] and not become null, which is how an absent list is written.
    EXPECT_NE(result.out.find(R"("status_page": [])"), std::string::npos) << result.out;
  }
}

TEST(AnalyzeCommand, InputThatIsNotAReportWritesNothing) {
  struct Case {
    const char* name;
    const char* content;  // nullptr: the file does not exist
    std::string wantInMessage;
  };
  // The cases fail at different depths: opening the file, parsing it, the outermost kind, and the
  // kind of a single member. "no report" is a well-formed object, and its message is expected to
  // name the id.
  const Case cases[] = {
      {"missing file", nullptr, "no such file or directory"},
      {"not JSON", "report-123 was here", "não é um documento de relatório"},
      {"truncated", R"({"report": {"id": "x")", "não é um documento de relatório"},
      {"an array", "[1, 2]", "não é um documento de relatório"},
      {"no report", R"({"status_page": []})", "\"id\""},
      {"report of the wrong kind", R"({"report": "yes"})", "não é um documento de relatório"},
      {"member of the wrong kind", R"({"report": {"id": "x", "total_duration_ms": "long"}})",
       "total_duration_ms"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    const auto input = dir.path() / "in.json";
    // With no content the path is left without a file, which makes the "missing file" case.
    if (c.content) dir.WriteFile("in.json", c.content);
    const auto output = dir.path() / "out.json";
    auto result = analyze({.inputPath = input.string(), .outputPath = output.string()});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.err.starts_with("kavrilo: ")) << result.err;
    // Exactly one newline means that the whole message fits on one line, whatever the input
    // contained.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_NE(result.err.find(c.wantInMessage), std::string::npos) << result.err;
    // The command prepares its destination before it reads the input, so this checks that a failed
    // read leaves no file, not even an empty one, under the requested name.
    EXPECT_FALSE(std::filesystem::exists(output));
  }
}

TEST(AnalyzeCommand, RefusesOversizedInputAndUnwritableOutput) {
  testing::TempDir dir;
  const auto big = dir.WriteFile("big.json", "");
  // Grows the empty file to one byte past the limit without writing any content. The limit in the
  // message is 33554432, that is 32 * 1024 * 1024, so this file has 33554433 bytes.
  std::filesystem::resize_file(big, kMaxReportFileBytes + 1);
  auto tooBig = analyze({.inputPath = big.string()});
  EXPECT_EQ(tooBig.status, 2);
  EXPECT_NE(tooBig.err.find("is larger than 33554432 bytes"), std::string::npos) << tooBig.err;

  // A valid report, so the failure that follows can only come from the output path, whose parent
  // directory does not exist.
  const auto input = dir.WriteFile("report.json", indented(savedDocument()));
  auto noDir = analyze(
      {.inputPath = input.string(), .outputPath = (dir.path() / "missing" / "out.json").string()});
  EXPECT_EQ(noDir.status, 2);
  EXPECT_EQ(noDir.out, "");
  EXPECT_NE(noDir.err.find("missing/out.json"), std::string::npos) << noDir.err;

  auto directory = analyze({.inputPath = dir.path().string()});
  EXPECT_EQ(directory.status, 2);
  EXPECT_NE(directory.err.find("is not a regular file"), std::string::npos) << directory.err;
}

// A report streamed through a pipe is read as it arrives.
TEST(AnalyzeCommand, ReadsAReportFromAFifo) {
  testing::TempDir dir;
  const auto fifo = dir.path() / "in.json";
  // Checked before the thread starts: a fatal assertion returns from the test, and destroying a
  // thread that was not joined would end the process.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO for writing blocks until a reader opens it, hence the separate thread. The
  // temporary stream closes at the end of the statement, which gives the reader its end of file.
  std::thread writer([&] { std::ofstream(fifo) << indented(savedDocument()); });
  auto result = analyze({.inputPath = fifo.string()});
  writer.join();
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find(R"("overall_status")"), std::string::npos) << result.out;
}

// Writing a report replaces only a regular file: a device, FIFO or directory
// given as the destination is refused before the input is even read, and is
// left as it was.
TEST(AnalyzeCommand, RefusesADestinationThatIsNotARegularFile) {
  struct Case {
    std::string name;
    // Returns void because ASSERT_EQ needs that; a failed assertion leaves just the lambda, not
    // the test.
    std::function<void(const std::filesystem::path&)> make;
    std::filesystem::file_type wantKind;
  };
  const Case cases[] = {
      {"fifo", [](const std::filesystem::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       std::filesystem::file_type::fifo},
      {"link to a device",
       [](const std::filesystem::path& p) { std::filesystem::create_symlink("/dev/null", p); },
       std::filesystem::file_type::symlink},
      {"directory", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); },
       std::filesystem::file_type::directory},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    const auto output = dir.path() / "out.json";
    c.make(output);
    // The input is missing too: the destination is what is reported.
    auto result =
        analyze({.inputPath = (dir.path() / "none.json").string(), .outputPath = output.string()});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.err.starts_with("kavrilo: não é possível gravar o relatório em " +
                                       output.string() + ": "))
        << result.err;
    // symlink_status does not follow links, so the link case checks that the link itself is still
    // there rather than looking at the device behind it.
    EXPECT_EQ(std::filesystem::symlink_status(output).type(), c.wantKind);
    // The destination is the single entry made in this directory, so a count of one shows that no
    // temporary file was left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
  }
}

}  // namespace
}  // namespace kavrilo::app
