#include <fcntl.h>
#include <linux/fs.h>
#include <sys/fsuid.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/fs/change_protection.h"

namespace kavrilo::platform {

bool ProtectedFromChange(const std::filesystem::path& path) {
  // The attributes are read through a descriptor; O_NONBLOCK keeps a FIFO
  // from waiting for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  const bool known = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  ::close(fd);
  return known && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
}

uid_t FileAccessUser() {
  // An invalid id changes nothing and returns the current one.
  return static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1)));
}

}  // namespace kavrilo::platform
