/*
 * Exercises the swap of an executable through Begin, Write and Commit on real files, in a
 * temporary directory made afresh for each case. A test puts a target there, drives a replacement
 * to one outcome (commit, refusal, early drop or death by signal) and then reads the target back.
 * Where directory entries are counted too, a count of one means the target alone, with no
 * temporary file beside it.
 */
#include "platform/fs/executable_replacement.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <functional>

#include "platform/process/child_groups.h"
#include "support/temp_dir.h"

namespace kavrilo::platform {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

constexpr uid_t kNobody = 65534;

// File access as an unprivileged user for this thread, so that a directory
// without write permission refuses new files even when the tests run as root.
class UnprivilegedFileAccess {
 public:
  // On Linux, moving the file system uid from 0 to another id also drops the capabilities that
  // bypass permission bits, for this thread only. Without root the calls change nothing, and the
  // thread is unprivileged already.
  UnprivilegedFileAccess() {
    ::setfsgid(kNobody);
    ::setfsuid(kNobody);
  }
  // The effective ids were never changed, so they are the values to go back to.
  ~UnprivilegedFileAccess() {
    ::setfsuid(::geteuid());
    ::setfsgid(::getegid());
  }
};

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
