#include "platform/fs/executable_replacement.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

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
  UnprivilegedFileAccess() {
    ::setfsgid(kNobody);
    ::setfsuid(kNobody);
  }
  ~UnprivilegedFileAccess() {
    ::setfsuid(::geteuid());
    ::setfsgid(::getegid());
  }
};

size_t entriesIn(const fs::path& dir) {
  return std::distance(fs::directory_iterator(dir), fs::directory_iterator());
}

TEST(ExecutableReplacement, CommitSwapsInTheNewBytesWithTheOldMode) {
  testing::TempDir dir;
  const fs::path target = dir.WriteFile("tool", "old bytes");
  ASSERT_EQ(::chmod(target.c_str(), 0751), 0);

  auto [replacement, err] = ExecutableReplacement::Begin(target);
  ASSERT_FALSE(err) << err.message();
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
  const Case cases[] = {
      {"dropped without commit",
       [](const fs::path&, const fs::path& target) {
         auto [r, err] = ExecutableReplacement::Begin(target);
         if (err) return err;
         r.Write("half of the new");
         return base::Error("dropped");
       },
       "dropped"},
      {"a second replacement while the first is open",
       [](const fs::path&, const fs::path& target) {
         auto first = ExecutableReplacement::Begin(target);
         if (first.error) return first.error;
         first.value.Write("first");
         return ExecutableReplacement::Begin(target).error;
       },
       "outra atualização já está em andamento"},
      {"directory without write permission",
       [](const fs::path& dir, const fs::path& target) {
         ::chmod(dir.c_str(), 0555);
         base::Error err;
         {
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

TEST(ExecutableReplacement, TheLockEndsWithTheReplacement) {
  testing::TempDir dir;
  const fs::path target = dir.WriteFile("tool", "v1");
  {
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
