#include "platform/fs/file_write.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/process/child_groups.h"
#include "support/temp_dir.h"

namespace kavrilo::platform {
namespace {

namespace fs = std::filesystem;

mode_t modeOf(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(PendingFileTest, NewFileGetsTheModeGivenAndAReplacedFileKeepsItsOwn) {
  struct Case {
    std::string name;
    mode_t existing;  // 0: no file there before
    mode_t want;
  };
  const Case cases[] = {
      {"new file", 0, 0600},
      {"replaced file readable by all", 0644, 0644},
      {"replaced read-only file", 0400, 0400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    const fs::path target = dir.path() / "report.json";
    if (c.existing != 0) {
      dir.WriteFile("report.json", "old");
      ASSERT_EQ(::chmod(target.c_str(), c.existing), 0);
    }
    auto [file, err] = PendingFile::Create(target, 0600);
    ASSERT_FALSE(err) << err.message();
    EXPECT_FALSE(file.Commit("new"));
    EXPECT_EQ(testing::ReadFile(target), "new");
    EXPECT_EQ(modeOf(target), c.want);
  }
}

TEST(PendingFileTest, TargetThatIsNotARegularFileIsRefusedBeforeAnyWork) {
  struct Case {
    std::string name;
    std::function<void(const fs::path&)> make;
    fs::file_type wantKind;  // what the target still is afterwards
    std::string wantError;   // after "open <target>: "
  };
  const Case cases[] = {
      {"directory", [](const fs::path& p) { fs::create_directory(p); }, fs::file_type::directory,
       "is a directory"},
      {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       fs::file_type::fifo, "not a regular file"},
      // A link keeps the test away from the real device; the device behind it
      // is what is refused.
      {"link to a device", [](const fs::path& p) { fs::create_symlink("/dev/null", p); },
       fs::file_type::symlink, "not a regular file"},
      {"link to a directory", [](const fs::path& p) { fs::create_directory_symlink(".", p); },
       fs::file_type::symlink, "is a directory"},
      {"links in a loop", [](const fs::path& p) { fs::create_symlink(p.filename(), p); },
       fs::file_type::symlink, "too many levels of symbolic links"},
      // What /dev/stdout leads to when standard output is a pipe.
      {"link to a pipe through /proc",
       [](const fs::path& p) {
         static int ends[2];
         ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
         fs::create_symlink("/proc/self/fd/" + std::to_string(ends[1]), p);
       },
       fs::file_type::symlink, "not a regular file"},
      // Its text, "<path> (deleted)", names no file.
      {"link to a removed file through /proc",
       [](const fs::path& p) {
         const fs::path gone = p.parent_path() / "gone";
         const int fd = ::open(gone.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
         ASSERT_GE(fd, 0);
         ::unlink(gone.c_str());
         fs::create_symlink("/proc/self/fd/" + std::to_string(fd), p);
       },
       fs::file_type::symlink, "the link's text does not name the file it points to"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    const fs::path target = dir.path() / "report.json";
    c.make(target);
    auto [file, err] = PendingFile::Create(target, 0600);
    EXPECT_EQ(err.message(), "open " + target.string() + ": " + c.wantError);
    EXPECT_EQ(fs::symlink_status(target).type(), c.wantKind);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
  }
}

// As cp and curl -o do: a link is written through, never replaced by a
// regular file, a dangling one included.
TEST(PendingFileTest, ALinkIsWrittenThroughAndStaysALink) {
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> links;  // name, text
    std::string existing;  // the file at the end, written before when set
    mode_t wantMode;
  };
  const Case cases[] = {
      {"relative link to a file", {{"out.json", "data/report.json"}}, "old", 0644},
      {"dangling link", {{"out.json", "data/report.json"}}, "", 0600},
      {"chain of links", {{"out.json", "hop"}, {"hop", "data/report.json"}}, "old", 0644},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    fs::create_directory(dir.path() / "data");
    const fs::path end = dir.path() / "data/report.json";
    if (!c.existing.empty()) {
      dir.WriteFile("data/report.json", c.existing);
      ASSERT_EQ(::chmod(end.c_str(), 0644), 0);
    }
    for (const auto& [name, text] : c.links) fs::create_symlink(text, dir.path() / name);

    auto [file, err] = PendingFile::Create(dir.path() / "out.json", 0600);
    ASSERT_FALSE(err) << err.message();
    EXPECT_EQ(file.Target(), dir.path() / "data/report.json");
    ASSERT_FALSE(file.Commit("new"));

    for (const auto& [name, text] : c.links) {
      EXPECT_TRUE(fs::is_symlink(dir.path() / name)) << name;
      EXPECT_EQ(fs::read_symlink(dir.path() / name), text);
    }
    EXPECT_EQ(testing::ReadFile(end), "new");
    EXPECT_EQ(modeOf(end), c.wantMode);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "data"), fs::directory_iterator()),
              1);
  }
}

// With `ulimit -f` the write fails instead of the process dying of SIGXFSZ,
// and nothing of it is left; the old file stays.
TEST(PendingFileTest, AWriteThatFailsRemovesItsTemporaryFile) {
  testing::TempDir dir;
  const fs::path target = dir.WriteFile("report.json", "old");
  auto [file, err] = PendingFile::Create(target, 0600);
  ASSERT_FALSE(err) << err.message();

  rlimit previous{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
  rlimit small = previous;
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const base::Error commitErr = file.Commit(std::string(64 * 1024, 'x'));
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &previous), 0);

  EXPECT_EQ(commitErr.message(), "write " + target.string() + ": file too large");
  EXPECT_EQ(testing::ReadFile(target), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// The temporary file is the only descriptor of this process that points into
// the directory; it must not survive an exec.
TEST(PendingFileTest, TemporaryFileIsCloseOnExec) {
  testing::TempDir dir;
  auto [file, err] = PendingFile::Create(dir.path() / "r.json", 0600);
  ASSERT_FALSE(err) << err.message();
  int found = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const fs::path points = fs::read_symlink(entry.path(), ec);
    if (ec || points.parent_path() != dir.path()) continue;
    ++found;
    const int fd = std::stoi(entry.path().filename().string());
    EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC) << points;
  }
  EXPECT_EQ(found, 1);
}

// Ctrl-C during a run must not leave a half-written report's temporary file
// beside the report; a file already moved into place stays.
TEST(PendingFileDeathTest, TerminationRemovesTheTemporaryFileButNotACommittedOne) {
  // The forked child must see this test's directory, so the default "fast"
  // style, not "threadsafe" (which re-runs the test in a new process).
  GTEST_FLAG_SET(death_test_style, "fast");
  for (const int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    testing::TempDir dir;
    EXPECT_EXIT(
        {
          KillChildrenOnTermination();
          auto committed = PendingFile::Create(dir.path() / "earlier.json", 0600);
          if (committed.error || committed.value.Commit("{}")) std::_Exit(3);
          auto pending = PendingFile::Create(dir.path() / "report.json", 0600);
          if (pending.error) std::_Exit(4);
          raise(sig);
        },
        ::testing::KilledBySignal(sig), "");
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{"earlier.json"});
  }
}

}  // namespace
}  // namespace kavrilo::platform
