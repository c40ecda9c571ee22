/*
 * Runs CheckReplaceable and CheckTakesNewFiles against real temporary directories. The tests
 * compare whole error messages and then count directory entries, which shows that the probe file
 * was removed.
 */
#include "platform/fs/write_target.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/temp_dir.h"
#include "support/unprivileged_file_access.h"

namespace kavrilo::platform {
namespace {

namespace fs = std::filesystem;

// Hidden names count too, so a leftover ".kavrilo-" probe would show up.
size_t entriesIn(const fs::path& dir) {
  return std::distance(fs::directory_iterator(dir), fs::directory_iterator());
}

// What the save after a run would meet, found before the run: as a user
// (file access as nobody), since root passes most of these.
TEST(CheckReplaceable, FindsWhatTheSaveWouldMeet) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  struct Case {
    std::string name;
    mode_t directoryMode;
    std::string existing;   // a file "out.json" there, owned by root, when set
    bool ownedByUser;       // the file belongs to the user instead
    std::string wantError;  // after the target's path; empty: accepted
  };
  // The directory decides these outcomes. With 0555 the probe file cannot be created, even when
  // the user owns out.json. With 01777 the probe succeeds, but renaming over a root-owned file in
  // a root-owned directory is refused.
  const Case cases[] = {
      {"new name in a writable directory", 0777, "", false, ""},
      {"directory without write permission", 0555, "", false, "open %s: permission denied"},
      {"own file in a directory without write permission", 0555, "{}", true,
       "open %s: permission denied"},
      {"file anyone may write, in a sticky directory", 01777, "{}", false,
       "replace %s: the file belongs to another user in a sticky directory"},
      {"own file in a sticky directory", 01777, "{}", true, ""},
      {"new name in a sticky directory", 01777, "", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir top;
    // Lets the other user pass through to "shared", whatever mode the parent was created with.
    ASSERT_EQ(::chmod(top.path().c_str(), 0755), 0);
    const fs::path dir = top.path() / "shared";
    fs::create_directory(dir);
    const fs::path target = dir / "out.json";
    if (!c.existing.empty()) {
      top.WriteFile("shared/out.json", c.existing);
      // The file is writable by everyone, so a refusal cannot come from its own permission bits.
      ASSERT_EQ(::chmod(target.c_str(), 0666), 0);
      if (c.ownedByUser) {
        ASSERT_EQ(::chown(target.c_str(), testing::kNobody, testing::kNobody), 0);
      }
    }
    // Set by chmod because the umask would trim a mode given at creation.
    ASSERT_EQ(::chmod(dir.c_str(), c.directoryMode), 0);

    base::Error err;
    {
      // Lives only in this block, so the counting and the final chmod run after it is destroyed.
      testing::UnprivilegedFileAccess user;
      err = CheckReplaceable(target);
    }
    std::string want = c.wantError;
    // The target path differs per run, so it is filled in here; accepted cases have no
    // placeholder.
    if (const auto at = want.find("%s"); at != std::string::npos) {
      want.replace(at, 2, target.string());
    }
    EXPECT_EQ(err.message(), want);
    EXPECT_EQ(entriesIn(dir), c.existing.empty() ? 0u : 1u);
    ::chmod(dir.c_str(), 0700);
  }
}

TEST(CheckReplaceable, RefusesWhatIsNotAFileToWrite) {
  testing::TempDir dir;
  fs::create_directory(dir.path() / "sub");
  fs::create_symlink("sub", dir.path() / "to-sub");
  // The link's text resolves against the link's own directory, so the error expected below names
  // missing/out.json, the resolved target, and not to-nowhere.
  fs::create_symlink("missing/out.json", dir.path() / "to-nowhere");
  struct Case {
    std::string path;
    std::string wantError;
  };
  const Case cases[] = {
      {"sub", "open sub: is a directory"},
      {"to-sub", "open to-sub: is a directory"},
      {"absent/out.json", "open absent/out.json: no such file or directory"},
      {"to-nowhere", "open missing/out.json: no such file or directory"},
  };
  const fs::path previous = fs::current_path();
  // The cases are relative paths, which keeps the expected messages fixed. The working directory
  // belongs to the whole process, so it is put back after the loop.
  fs::current_path(dir.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(CheckReplaceable(c.path).message(), c.wantError);
  }
  fs::current_path(previous);
  // Just "sub" and the two links remain.
  EXPECT_EQ(entriesIn(dir.path()), 3u);
}

TEST(CheckTakesNewFiles, NamesTheDirectoryAndLeavesNothing) {
  testing::TempDir dir;
  // An Error that tests false means success.
  EXPECT_FALSE(CheckTakesNewFiles(dir.path()));
  EXPECT_EQ(entriesIn(dir.path()), 0u);
  EXPECT_EQ(CheckTakesNewFiles(dir.path() / "absent").message(),
            "create file in " + (dir.path() / "absent").string() + ": no such file or directory");
}

}  // namespace
}  // namespace kavrilo::platform
