/*
 * Reads the BSD file flags through lstat, counting those set by owner and superuser alike, and
 * reports the effective user id.
 */
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs/change_protection.h"

namespace kavrilo::platform {

bool ProtectedFromChange(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return false;
  return (info.st_flags & (UF_IMMUTABLE | SF_IMMUTABLE | UF_APPEND | SF_APPEND)) != 0;
}

uid_t FileAccessUser() { return ::geteuid(); }

}  // namespace kavrilo::platform
