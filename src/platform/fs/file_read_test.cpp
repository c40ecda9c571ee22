/*
 * Runs ReadFileLimited on real files and compares both the content and the error text, with sizes
 * on either side of the limit, paths it must refuse, and a proc file that reports no size.
 */
#include "platform/fs/file_read.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "support/temp_dir.h"

namespace kavrilo::platform {
namespace {

TEST(ReadFileLimitedTest, ReadsOrSaysWhy) {
  testing::TempDir dir;
  dir.WriteFile("five", "12345");
  dir.WriteFile("empty", "");
  // Nothing ever opens this FIFO for writing, so an open that waits for a writer would hang the
  // test.
  ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);

  struct Case {
    const char* name;
    std::string file;
    std::size_t limit;
    std::string content;
    std::string error;  // the error text after the path
  };
  const Case cases[] = {
      {"at the limit", "five", 5, "12345", ""},
      {"under the limit", "five", 64, "12345", ""},
      {"empty file", "empty", 5, "", ""},
      {"one byte over", "five", 4, "", " is larger than 4 bytes"},
      {"missing", "none", 5, "", "open:no such file or directory"},
      {"directory", ".", 5, "", " is not a regular file"},
      {"fifo never blocks", "fifo", 5, "", " is not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = dir.path() / c.file;
    auto [content, err] = ReadFileLimited(path, c.limit);
    EXPECT_EQ(content, c.content);
    if (c.error.empty()) {
      EXPECT_FALSE(err);
    } else if (c.error.starts_with("open:")) {
      // Drops the five characters of "open:" and puts the path between the verb and the reason.
      EXPECT_EQ(err.message(), "open " + path.string() + ": " + c.error.substr(5));
    } else {
      EXPECT_EQ(err.message(), path.string() + c.error);
    }
  }
}

// Such files report size 0, so the buffer starts at one byte and must grow until read returns 0.
TEST(ReadFileLimitedTest, ProcFilesWithoutSizeAreReadWhole) {
  auto [content, err] = ReadFileLimited("/proc/self/status", 1 << 20);
  ASSERT_FALSE(err) << err.message();
  EXPECT_NE(content.find("Name:"), std::string::npos);
}

}  // namespace
}  // namespace kavrilo::platform
