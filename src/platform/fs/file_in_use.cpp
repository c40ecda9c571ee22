#include "platform/fs/file_in_use.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace kavrilo::platform {

InUseMark::InUseMark(InUseMark&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

InUseMark& InUseMark::operator=(InUseMark&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

InUseMark::~InUseMark() {
  if (fd_ >= 0) ::close(fd_);
}

bool RemoveUnlessInUse(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    // Only a link is known to be no file of a running process.
    return errno == ELOOP && ::unlink(path.c_str()) == 0;
  }
  // A file system without locks cannot tell; the file is then removed as it
  // always was.
  const bool inUse = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  const bool removed = !inUse && ::unlink(path.c_str()) == 0;
  ::close(fd);
  return removed;
}

}  // namespace kavrilo::platform
