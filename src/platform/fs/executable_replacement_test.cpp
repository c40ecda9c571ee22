#include "platform/fs/executable_replacement.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <set>
#include <string>

#include "platform/process/child_groups.h"
#include "support/temp_dir.h"
#include "support/unprivileged_file_access.h"

namespace kavrilo::platform {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

using testing::UnprivilegedFileAccess;

// Counts direct children only; the iterator skips "." and "..".
size_t entriesIn(const fs::path& dir) {
  return std::distance(fs::directory_iterator(dir), fs::directory_iterator());
}

TEST(ExecutableReplacement, CommitSwapsInTheNewBytesWithTheOldMode) {
  testing::TempDir dir;
  const fs::path target = dir.WriteFile("tool", "old bytes");
  ASSERT_EQ(::chmod(target.c_str(), 0751), 0);

  auto [replacement, err] = ExecutableReplacement::Begin(target);
  ASSERT_FALSE(err) << err.message();
  // An Error that tests false means success. Two writes show that the second appends to the first.
  ASSERT_FALSE(replacement.Write("new "));
  ASSERT_FALSE(replacement.Write("bytes"));
  EXPECT_EQ(testing::ReadFile(target), "old bytes");  // untouched until the commit
  ASSERT_FALSE(replacement.Commit());

  EXPECT_EQ(testing::ReadFile(target), "new bytes");
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0751u);
  EXPECT_EQ(entriesIn(dir.path()), 1u);
}

TEST(ExecutableReplacement, FailuresLeaveTheOldFileAndNoLeftovers) {
  struct Case {
    std::string name;
    std::function<base::Error(const fs::path& dir, const fs::path& target)> attempt;
    std::string wantInError;
  };
  // Each attempt must return an error. Its replacement objects die when the lambda returns, so the
  // checks in the loop below see the directory after their destructors ran.
  const Case cases[] = {
      {"dropped without commit",
       [](const fs::path&, const fs::path& target) {
         auto [r, err] = ExecutableReplacement::Begin(target);
         if (err) return err;
         r.Write("half of the new");
         // A made-up error that satisfies the shared check; the cleanup under test happens as `r`
         // goes out of scope here.
         return base::Error("dropped");
       },
       "dropped"},
      {"a second replacement while the first is open",
       [](const fs::path&, const fs::path& target) {
         auto first = ExecutableReplacement::Begin(target);
         if (first.error) return first.error;
         first.value.Write("first");
         // `first` is still alive while this Begin runs, so its lock is still held.
         return ExecutableReplacement::Begin(target).error;
       },
       "outra atualização já está em andamento"},
      {"directory without write permission",
       [](const fs::path& dir, const fs::path& target) {
         ::chmod(dir.c_str(), 0555);
         base::Error err;
         {
           // Mode 0555 still lets this user search the directory but not add files. The block ends
           // before the mode is put back, because that chmod needs the original ids.
           UnprivilegedFileAccess nobody;
           err = ExecutableReplacement::Begin(target).error;
         }
         ::chmod(dir.c_str(), 0700);
         return err;
       },
       "permission denied"},
      {"target missing",
       [](const fs::path& dir, const fs::path&) {
         return ExecutableReplacement::Begin(dir / "absent").error;
       },
       "no such file or directory"},
      {"target is a directory",
       [](const fs::path& dir, const fs::path&) {
         fs::create_directory(dir / "sub");
         auto err = ExecutableReplacement::Begin(dir / "sub").error;
         // Removed again so that the shared count of one entry holds for this case too.
         fs::remove(dir / "sub");
         return err;
       },
       "não é um arquivo comum"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    const fs::path target = dir.WriteFile("tool", "old bytes");
    ASSERT_EQ(::chmod(target.c_str(), 0755), 0);
    base::Error err = c.attempt(dir.path(), target);
    ASSERT_TRUE(err);
    EXPECT_THAT(err.message(), HasSubstr(c.wantInError));
    EXPECT_EQ(testing::ReadFile(target), "old bytes");
    EXPECT_EQ(entriesIn(dir.path()), 1u);
  }
}

// An installation killed midway (SIGKILL, a power cut) leaves its partial
// download; the next one, holding the lock, removes it.
TEST(ExecutableReplacement, BeginRemovesWhatKilledInstallationsLeft) {
  testing::TempDir dir;
  const fs::path target = dir.WriteFile("tool", "old bytes");
  const auto anHourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
  for (const char* name : {".tool.new-Ab12Cd", ".tool.new-zzzzzz", ".other.new-Ab12Cd",
                           ".tool.new-Ab12Cd7", "tool.new-Ab12Cd"}) {
    fs::last_write_time(dir.WriteFile(name, "partial"), anHourAgo);
  }
  dir.WriteFile(".tool.new-NoW123", "newer than this process");

  auto [replacement, err] = ExecutableReplacement::Begin(target);
  ASSERT_FALSE(err) << err.message();
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.path())) left.insert(e.path().filename());
  for (const char* kept :
       {"tool", ".tool.new-NoW123", ".other.new-Ab12Cd", ".tool.new-Ab12Cd7", "tool.new-Ab12Cd"}) {
    EXPECT_EQ(left.erase(kept), 1u) << kept;
  }
  ASSERT_EQ(left.size(), 1u);  // its own
  EXPECT_TRUE(left.begin()->starts_with(".tool.new-")) << *left.begin();
}

// A full disk or `ulimit -f` ends the download with an error, not with
// SIGXFSZ, and its partial file goes at once.
TEST(ExecutableReplacement, AWriteThatFailsEndsTheReplacement) {
  testing::TempDir dir;
  const fs::path target = dir.WriteFile("tool", "old bytes");
  auto [replacement, err] = ExecutableReplacement::Begin(target);
  ASSERT_FALSE(err) << err.message();

  rlimit previous{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
  rlimit small = previous;
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const base::Error writeErr = replacement.Write(std::string(64 * 1024, 'x'));
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &previous), 0);

  EXPECT_THAT(writeErr.message(), HasSubstr(": file too large"));
  EXPECT_EQ(entriesIn(dir.path()), 1u);
  EXPECT_TRUE(replacement.Commit());
  EXPECT_EQ(testing::ReadFile(target), "old bytes");
}

// The check sees the new file whole, closed and runnable; its refusal keeps
// the old file and leaves nothing behind.
TEST(ExecutableReplacement, ACheckBeforeTheSwapCanRefuseIt) {
  for (const bool accept : {true, false}) {
    SCOPED_TRACE(accept);
    testing::TempDir dir;
    const fs::path target = dir.WriteFile("tool", "old bytes");
    ASSERT_EQ(::chmod(target.c_str(), 0750), 0);
    auto [replacement, err] = ExecutableReplacement::Begin(target);
    ASSERT_FALSE(err) << err.message();
    ASSERT_FALSE(replacement.Write("new bytes"));
    std::string seen;
    unsigned seenMode = 0;
    // The check runs inside Commit, so it may capture locals by reference. It only records what it
    // sees; the assertions follow once Commit has returned.
    base::Error commitErr = replacement.Commit([&](const fs::path& newFile) {
      seen = testing::ReadFile(newFile);
      struct stat info {};
      ::stat(newFile.c_str(), &info);
      seenMode = info.st_mode & 07777;
      return accept ? base::Error() : base::Error("not a client");
    });
    EXPECT_EQ(seen, "new bytes");
    EXPECT_EQ(seenMode, 0750u);
    // The refusal's text must come out of Commit unchanged, with nothing added.
    EXPECT_EQ(commitErr.message(), accept ? "" : "not a client");
    EXPECT_EQ(testing::ReadFile(target), accept ? "new bytes" : "old bytes");
    EXPECT_EQ(entriesIn(dir.path()), 1u);
  }
}

// Ctrl-C or a kill while the new executable downloads must not leave a
// partial copy of it beside the old one.
TEST(ExecutableReplacementDeathTest, TerminationRemovesTheTemporaryFile) {
  // The forked child must see this test's directory: the "fast" style.
  GTEST_FLAG_SET(death_test_style, "fast");
  for (const int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    testing::TempDir dir;
    const fs::path target = dir.WriteFile("tool", "old bytes");
    // The child must die of the signal itself. Exit code 3 marks a failed setup and so fails the
    // expectation. The parent then inspects the same directory the child worked in.
    EXPECT_EXIT(
        {
          KillChildrenOnTermination();
          auto replacement = ExecutableReplacement::Begin(target);
          if (replacement.error || replacement.value.Write("half of the new")) std::_Exit(3);
          raise(sig);
        },
        ::testing::KilledBySignal(sig), "");
    EXPECT_EQ(testing::ReadFile(target), "old bytes");
    EXPECT_EQ(entriesIn(dir.path()), 1u);
  }
}

TEST(ExecutableReplacement, TheLockEndsWithTheReplacement) {
  testing::TempDir dir;
  const fs::path target = dir.WriteFile("tool", "v1");
  {
    // The inner block ends the first object's life, and its lock with it. The second Begin then
    // opens the file that the first Commit renamed into place.
    auto first = ExecutableReplacement::Begin(target);
    ASSERT_FALSE(first.error);
    ASSERT_FALSE(first.value.Write("v2"));
    ASSERT_FALSE(first.value.Commit());
  }
  auto second = ExecutableReplacement::Begin(target);
  ASSERT_FALSE(second.error) << second.error.message();
  ASSERT_FALSE(second.value.Write("v3"));
  ASSERT_FALSE(second.value.Commit());
  EXPECT_EQ(testing::ReadFile(target), "v3");
}

}  // namespace
}  // namespace kavrilo::platform
