#include "platform/fs/file_write.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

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
