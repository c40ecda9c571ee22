#include "report/report_file.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <set>

#include "base/gofmt.h"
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

// What a report that reached the server holds: its locator.
constexpr const char* kUploaded = R"({"report":{"id":"x","public_id":"LOC-1"}})";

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
  age(dir.WriteFile(fileOf('1'), kUploaded), 300);
  age(dir.WriteFile(fileOf('2'), kUploaded), 200);
  // Never counted nor removed, however old: names this program does not write.
  for (const char* other : {"report-x.txt", "notes.json", "report-final.json",
                            "report-0123456789abcdef0123456789abcde.json",
                            "report-0123456789ABCDEF0123456789ABCDEF.json",
                            "report-0123456789abcdef0123456789abcdef0.json"}) {
    age(dir.WriteFile(other, ""), 900);
  }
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
    for (const auto& f : c.files) age(dir.WriteFile(f.name, kUploaded), f.secondsAgo);
    cleanupReports(dir.path(), c.keep, c.spare);
    EXPECT_EQ(namesIn(dir.path()), c.want);
  }
}

// A report that never reached the server may be the only copy of its run:
// beyond the newest two, those without a locator are kept, the newest 20.
TEST(CleanupReports, KeepsReportsThatWereNeverUploaded) {
  struct Case {
    std::string name;
    int uploaded;  // the oldest files
    int unsent;    // files without a locator, newer than those
    std::string unsentContent;
    size_t wantLeft;
    int wantRemovedUnsent;  // the oldest of the unsent ones that go
  };
  const Case cases[] = {
      {"uploaded ones beyond the newest two go", 4, 0, "", 2, 0},
      {"unsent ones stay besides the newest two", 3, 3, R"({"report":{"id":"x"}})", 3, 0},
      {"an empty locator is none", 0, 5, R"({"report":{"id":"x","public_id":""}})", 5, 0},
      {"unreadable as a report counts as unsent", 2, 2, "{ truncated", 2, 0},
      {"at most 20 unsent besides the newest two", 1, 25, "{}", 22, 3},
  };
  // The uploaded ones as this program saves them.
  AnalyzedReport uploaded = reportWithID("u");
  uploaded.Report.PublicID = "LOC-7";
  const std::string uploadedText = EncodeReportFile(uploaded).value;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    std::vector<std::string> unsent;
    int secondsAgo = 1000;
    for (int i = 0; i < c.uploaded; ++i) {
      age(dir.WriteFile("report-" + base::gofmt::sprintf("%032d", i) + ".json", uploadedText),
          secondsAgo--);
    }
    for (int i = 0; i < c.unsent; ++i) {
      unsent.push_back("report-" + base::gofmt::sprintf("%032d", 100 + i) + ".json");
      age(dir.WriteFile(unsent.back(), c.unsentContent), secondsAgo--);
    }
    cleanupReports(dir.path(), kReportFilesKept);

    const std::set<std::string> left = namesIn(dir.path());
    EXPECT_EQ(left.size(), c.wantLeft);
    for (int i = 0; i < c.unsent; ++i) {
      SCOPED_TRACE(unsent[i]);
      EXPECT_EQ(left.count(unsent[i]), i < c.wantRemovedUnsent ? 0u : 1u);
    }
  }
}

// Three runs in one directory: one's clean-up must not remove the file
// another run has saved and is about to name, however old it looks.
TEST(CleanupReports, NeverRemovesTheFileOfARunningProcess) {
  testing::TempDir dir;
  age(dir.WriteFile(fileOf('a'), kUploaded), 300);
  age(dir.WriteFile(fileOf('b'), kUploaded), 200);
  age(dir.WriteFile(fileOf('c'), kUploaded), 100);
  age(dir.WriteFile(fileOf('d'), kUploaded), 50);
  // Another run's mark: a shared lock through a descriptor of its own.
  const int otherRun = ::open((dir.path() / fileOf('a')).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(otherRun, 0);
  ASSERT_EQ(::flock(otherRun, LOCK_SH), 0);

  testing::LogCapture log;
  cleanupReports(dir.path(), kReportFilesKept);
  ::close(otherRun);

  EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{fileOf('a'), fileOf('c'), fileOf('d')}));
  EXPECT_THAT(cleanupLines(log), ElementsAre("INFO: Limpando relatório antigo: " + fileOf('b')));
}

// The report this process saved last is marked until the next save, so a
// clean-up by any other process leaves it; the mark moves to the next one.
TEST(SaveReportIn, TheLatestSavedFileIsMarkedInUse) {
  testing::TempDir dir;
  const auto lockedByUs = [&](char digit) {
    const int fd = ::open((dir.path() / fileOf(digit)).c_str(), O_RDONLY | O_CLOEXEC);
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return locked;
  };
  ASSERT_FALSE(SaveReportIn(reportWithID(idOf('1')), dir.path()).error);
  EXPECT_TRUE(lockedByUs('1'));
  ASSERT_FALSE(SaveReportIn(reportWithID(idOf('2')), dir.path()).error);
  EXPECT_FALSE(lockedByUs('1'));
  EXPECT_TRUE(lockedByUs('2'));
}

TEST(CleanupReports, AnUnreadableDirectoryIsLogged) {
  testing::TempDir dir;
  testing::LogCapture log;
  // The missing directory makes the listing fail at its start, which must end in a log line and
  // not an exception.
  cleanupReports(dir.path() / "missing", 2);
  EXPECT_TRUE(log.contains("Erro ao ler diretório para limpeza: open "));
}

// A save that was killed midway leaves its temporary file; the next save in
// that directory removes it, and leaves every other file alone.
TEST(SaveReportTo, RemovesTemporaryFilesThatEarlierSavesLeft) {
  testing::TempDir dir;
  const std::vector<std::string> stale = {
      ".kavrilo-Ab12Cd.tmp",        // this version's
      "out.json.tmp-x9Y8z7",        // an earlier version's, of this target
      fileOf('e') + ".tmp-QWErty",  // an earlier version's, of a run's report
  };
  const std::vector<std::string> others = {
      ".kavrilo-Ab12Cd.tmp.bak",
      ".kavrilo-toolong.tmp",
      "notes.json.tmp-abcdef",
      "out.json.tmp-abc",
      fileOf('e'),
  };
  for (const auto& name : stale) age(dir.WriteFile(name, "half"), 3600);
  for (const auto& name : others) age(dir.WriteFile(name, "{}"), 3600);
  // Written after this process started: a save that is still under way.
  dir.WriteFile(".kavrilo-NoW123.tmp", "being written");

  auto [path, err] = SaveReportTo(reportWithID("x"), dir.path() / "out.json");
  ASSERT_FALSE(err) << err.message();

  std::set<std::string> want(others.begin(), others.end());
  want.insert({"out.json", ".kavrilo-NoW123.tmp"});
  EXPECT_EQ(namesIn(dir.path()), want);
}

TEST(SaveReportTo, ANameOfTheLongestLengthIsSaved) {
  testing::TempDir dir;
  const std::string name = std::string(255 - 5, 'r') + ".json";
  auto [path, err] = SaveReportTo(reportWithID("long"), dir.path() / name);
  ASSERT_FALSE(err) << err.message();
  EXPECT_EQ(path, (dir.path() / name).string());
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{name});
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
