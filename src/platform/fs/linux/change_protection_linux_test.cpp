#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>

#include "platform/fs/change_protection.h"
#include "platform/fs/file_write.h"
#include "platform/fs/write_target.h"
#include "support/temp_dir.h"

namespace kavrilo::platform {
namespace {

namespace fs = std::filesystem;

// Sets an attribute flag on a file or directory for the object's life.
class AttributeFlag {
 public:
  AttributeFlag(const fs::path& path, int flag) : path_(path), flag_(flag) { set(true); }
  ~AttributeFlag() { set(false); }
  bool applied() const { return applied_; }

 private:
  void set(bool on) {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags = on ? flags | flag_ : flags & ~flag_;
      applied_ = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0 && on;
    }
    ::close(fd);
  }
  fs::path path_;
  int flag_;
  bool applied_ = false;
};

// An immutable file or an append-only directory refuses the rename that
// replaces the file, whoever asks: found before the run, not after it.
TEST(ChangeProtection, ProtectedPlacesAreFoundBeforeAnyWrite) {
  struct Case {
    std::string name;
    bool onDirectory;
    int flag;
    std::string wantError;
  };
  const Case cases[] = {
      {"immutable file", false, FS_IMMUTABLE_FL,
       "replace %s: the file is immutable or append-only"},
      {"append-only file", false, FS_APPEND_FL, "replace %s: the file is immutable or append-only"},
      {"append-only directory", true, FS_APPEND_FL,
       "open %s: the directory is immutable or append-only"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    const fs::path target = dir.WriteFile("out.json", "old");
    const AttributeFlag flag(c.onDirectory ? dir.path() : target, c.flag);
    if (!flag.applied()) GTEST_SKIP() << "this file system or user cannot set the flag";
    EXPECT_TRUE(ProtectedFromChange(c.onDirectory ? dir.path() : target));
    std::string want = c.wantError;
    want.replace(want.find("%s"), 2, target.string());
    EXPECT_EQ(CheckReplaceable(target).message(), want);
    EXPECT_EQ(testing::ReadFile(target), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
  }
}

}  // namespace
}  // namespace kavrilo::platform
