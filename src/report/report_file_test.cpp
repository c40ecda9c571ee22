/*
 * Runs saving and cleanup against real files in temporary directories, then checks the names left
 * behind, the contents, modes and log lines. Ages are set by moving modification times into the
 * past, so the outcome doesn't hang on how fast files are written. Short IDs such as "abc" give
 * names that cleanup doesn't count, so the tests about removal build full 32-digit names with idOf
 * and fileOf.
 */
#include "report/report_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <set>

#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace kavrilo::report {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

AnalyzedReport reportWithID(std::string id) {
  AnalyzedReport r;
  r.Report.ID = std::move(id);
  return r;
}

// A session identifier of one repeated digit, and the file it is saved as.
std::string idOf(char digit) { return std::string(32, digit); }
std::string fileOf(char digit) { return "report-" + idOf(digit) + ".json"; }

// Sets an entry's modification time to `secondsAgo` before now.
void age(const fs::path& path, int secondsAgo) {
  fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(secondsAgo));
}

// A set, because directory iteration has no fixed order. Subdirectories are listed too.
std::set<std::string> namesIn(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// Keeps only the removal lines, in log order, so other messages can't upset an exact comparison.
std::vector<std::string> cleanupLines(const testing::LogCapture& log) {
  std::vector<std::string> lines;
  for (const auto& line : log.lines()) {
    if (line.starts_with("INFO: Limpando")) lines.push_back(line);
  }
  return lines;
}

unsigned modeOf(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  // Drops the file type bits: a regular file's 0100644 becomes 0644. If stat fails, the zeroed
  // struct gives 0, which matches no expected mode.
  return info.st_mode & 07777;
}

TEST(SaveReportIn, WritesTheIndentedDocumentAsANewPrivateFile) {
  testing::TempDir dir;
  auto [path, err] = SaveReportIn(reportWithID("abc"), dir.path());
  ASSERT_FALSE(err) << err.message();
  EXPECT_EQ(path, (dir.path() / "report-abc.json").string());
  const std::string text = testing::ReadFile(path);
  EXPECT_TRUE(text.starts_with("{\n  \"report\": {\n    \"id\": \"abc\",\n")) << text;
  EXPECT_EQ(text.back(), '}');
  // A report without a public ID leaves the key out altogether.
  EXPECT_EQ(text.find("public_id"), std::string::npos);
  EXPECT_EQ(modeOf(path), 0600u);
}

TEST(SaveReportIn, TheSameIDTwiceRewritesOneFileKeepingItsMode) {
  testing::TempDir dir;
  AnalyzedReport report = reportWithID("same");
  ASSERT_FALSE(SaveReportIn(report, dir.path()).error);
  // Differs from the 0600 of a new file, so a second save that reset the mode would show.
  ASSERT_EQ(::chmod((dir.path() / "report-same.json").c_str(), 0644), 0);
  report.Report.PublicID = "LOC-1";
  ASSERT_FALSE(SaveReportIn(report, dir.path()).error);

  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"report-same.json"});
  EXPECT_THAT(testing::ReadFile(dir.path() / "report-same.json"),
              HasSubstr("\"public_id\": \"LOC-1\""));
  EXPECT_EQ(modeOf(dir.path() / "report-same.json"), 0644u);
}

TEST(SaveReportIn, AThirdSaveRemovesTheOldestReportOnly) {
  testing::TempDir dir;
  // With the file saved below there are three reports and room for two, so '1', the oldest, has to
  // go.
  age(dir.WriteFile(fileOf('1'), "{}"), 300);
  age(dir.WriteFile(fileOf('2'), "{}"), 200);
  // Never counted nor removed, however old: names this program does not write.
  for (const char* other : {"report-x.txt", "notes.json", "report-final.json",
                            "report-0123456789abcdef0123456789abcde.json",
                            "report-0123456789ABCDEF0123456789ABCDEF.json",
                            "report-0123456789abcdef0123456789abcdef0.json"}) {
    // The hexadecimal names each miss by one rule: 31 digits, capital letters, 33 digits.
    age(dir.WriteFile(other, ""), 900);
  }
  // The name itself is valid, so only the directory check spares it. Being empty, it could be
  // deleted by std::filesystem::remove if that check were lost.
  const std::string directory = fileOf('d');
  fs::create_directory(dir.path() / directory);
  age(dir.path() / directory, 900);

  testing::LogCapture log;
  ASSERT_FALSE(SaveReportIn(reportWithID(idOf('f')), dir.path()).error);

  EXPECT_EQ(
      namesIn(dir.path()),
      (std::set<std::string>{fileOf('f'), fileOf('2'), "report-x.txt", "notes.json",
                             "report-final.json", "report-0123456789abcdef0123456789abcde.json",
                             "report-0123456789ABCDEF0123456789ABCDEF.json",
                             "report-0123456789abcdef0123456789abcdef0.json", directory}));
  EXPECT_THAT(cleanupLines(log), ElementsAre("INFO: Limpando relatório antigo: " + fileOf('1')));
}

TEST(SaveReportIn, FailuresComeBackAndCleanNothing) {
  struct Case {
    std::string name;
    AnalyzedReport report;
    std::string subdir;  // saved into this (missing) directory when set
    std::string wantPrefix;
  };
  AnalyzedReport notANumber = reportWithID("nan");
  // JSON has no form for NaN, so this field alone makes the encoding fail.
  notANumber.Report.NetHealth.GatewayPing.PacketLossPercent = std::nan("");
  const Case cases[] = {
      {"encoding fails", notANumber, "", "falha ao converter relatório para JSON: json: "},
      {"directory missing", reportWithID("x"), "missing",
       "falha ao salvar o arquivo de relatório: open "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    // Three reports are already one over the limit, so a cleanup after the failed encoding would
    // leave two and break the count below.
    age(dir.WriteFile(fileOf('a'), "{}"), 300);
    age(dir.WriteFile(fileOf('b'), "{}"), 200);
    age(dir.WriteFile(fileOf('c'), "{}"), 100);
    auto [path, err] =
        SaveReportIn(c.report, c.subdir.empty() ? dir.path() : dir.path() / c.subdir);
    ASSERT_TRUE(err);
    EXPECT_THAT(err.message(), ::testing::StartsWith(c.wantPrefix));
    EXPECT_EQ(path, "");
    EXPECT_EQ(namesIn(dir.path()).size(), 3u);
  }
}

TEST(CleanupReports, KeepsTheNewestByModificationTime) {
  struct Entry {
    std::string name;
    int secondsAgo;
  };
  struct Case {
    std::string name;
    std::vector<Entry> files;
    int keep;
    std::string spare;
    std::set<std::string> want;
  };
  const std::string ra = fileOf('a'), rb = fileOf('b'), rc = fileOf('c'), rd = fileOf('d');
  // In the third case the ages order the files b, c, a, and keep 1 removes the first two; sorting
  // by name would have kept c. In the last, the order d, b, c becomes b, c, d once the spare moves
  // to the end, so b is removed although d is far older.
  const Case cases[] = {
      {"no more than kept", {{ra, 10}, {rb, 20}}, 2, "", {ra, rb}},
      {"files written by another run count", {{ra, 10}, {rb, 30}, {rc, 20}}, 2, "", {ra, rc}},
      {"name order does not matter", {{ra, 10}, {rb, 30}, {rc, 20}}, 1, "", {ra}},
      {"the file just saved survives a clock that went back",
       {{rd, 9000}, {rb, 20}, {rc, 10}},
       2,
       rd,
       {rd, rc}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    for (const auto& f : c.files) age(dir.WriteFile(f.name, "{}"), f.secondsAgo);
    cleanupReports(dir.path(), c.keep, c.spare);
    EXPECT_EQ(namesIn(dir.path()), c.want);
  }
}

TEST(CleanupReports, AnUnreadableDirectoryIsLogged) {
  testing::TempDir dir;
  testing::LogCapture log;
  // The missing directory makes the listing fail at its start, which must end in a log line and
  // not an exception.
  cleanupReports(dir.path() / "missing", 2);
  EXPECT_TRUE(log.contains("Erro ao ler diretório para limpeza: open "));
}

TEST(AnalyzedReportSave, WritesIntoTheWorkingDirectory) {
  testing::TempDir dir;
  const fs::path previous = fs::current_path();
  fs::current_path(dir.path());
  auto [path, err] = reportWithID("cwd").Save();
  // The working directory belongs to the whole process, so it is restored before the assertions: a
  // failing ASSERT returns at once and would leave later tests in the temporary directory.
  fs::current_path(previous);
  ASSERT_FALSE(err) << err.message();
  // The system reports the working directory with symbolic links resolved, so the temporary path
  // is resolved the same way before comparing.
  EXPECT_EQ(fs::path(path), fs::canonical(dir.path()) / "report-cwd.json");
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"report-cwd.json"});
}

}  // namespace
}  // namespace kavrilo::report
