/*
 * Builds real entries in a temporary directory and checks what StatEntry reports for a file, a
 * directory, a link and a missing name.
 */
#include "platform/fs/entry_status.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace kavrilo::platform {
namespace {

namespace fs = std::filesystem;

TEST(StatEntry, DescribesTheEntryItselfNotWhatALinkPointsTo) {
  testing::TempDir dir;
  const fs::path file = dir.WriteFile("file", "x");
  fs::create_directory(dir.path() / "directory");
  fs::create_directory_symlink(dir.path() / "directory", dir.path() / "link");
  // A file made to look two days old shows that age.
  const fs::file_time_type old = fs::last_write_time(file) - std::chrono::hours(48);
  fs::last_write_time(file, old);

  struct Case {
    const char* name;
    bool wantDirectory;
  };
  // The link points to a directory, so a call that followed it would report true here.
  const Case cases[] = {{"file", false}, {"directory", true}, {"link", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto [entry, err] = StatEntry(dir.path() / c.name);
    ASSERT_FALSE(err) << err.message();
    EXPECT_EQ(entry.isDirectory, c.wantDirectory);
    EXPECT_GT(entry.modified.tv_sec, 0);
  }
  auto [fileEntry, fileErr] = StatEntry(file);
  auto [dirEntry, dirErr] = StatEntry(dir.path() / "directory");
  // The file was set 48 hours back and the directory was made moments ago, so the order holds even
  // at whole seconds.
  EXPECT_LT(fileEntry.modified.tv_sec, dirEntry.modified.tv_sec);
}

TEST(StatEntry, MissingEntryIsAnError) {
  testing::TempDir dir;
  auto [entry, err] = StatEntry(dir.path() / "absent");
  ASSERT_TRUE(err);
  EXPECT_EQ(err.message(),
            "lstat " + (dir.path() / "absent").string() + ": no such file or directory");
}

}  // namespace
}  // namespace kavrilo::platform
