/*
 * Reads a path's kind and modification time with lstat, so a symbolic link to a directory is not
 * itself reported as a directory.
 */
#include <sys/stat.h>

#include <cerrno>

#include "platform/errno_text.h"
#include "platform/fs/entry_status.h"

namespace kavrilo::platform {

base::Outcome<EntryStatus> StatEntry(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    return {{}, base::Error("lstat " + path.string() + ": " + ErrnoText(errno))};
  }
  return {{.isDirectory = S_ISDIR(info.st_mode), .modified = info.st_mtim}, {}};
}

}  // namespace kavrilo::platform
