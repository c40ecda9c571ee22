/*
 * Takes an flock on the directory's own descriptor, polling without blocking so that the wait can
 * end at a deadline. The descriptor is the lock: closing it releases it.
 */
#include "platform/fs/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <utility>

namespace kavrilo::platform {

namespace {

// A save holds the lock for a write and a rename: a few milliseconds.
constexpr auto kRetryEvery = std::chrono::milliseconds(10);

}  // namespace

DirectoryLock DirectoryLock::Acquire(const std::filesystem::path& directory,
                                     base::Duration patience) {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return DirectoryLock(-1);
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return DirectoryLock(fd);
    // Only contention and interruption by a signal are worth another try. The deadline is checked
    // after an attempt, so zero patience still tries once.
    if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) {
      break;
    }
    std::this_thread::sleep_for(kRetryEvery);
  }
  ::close(fd);
  return DirectoryLock(-1);
}

// The source is left with -1, so its destructor cannot release the moved lock.
DirectoryLock::DirectoryLock(DirectoryLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

DirectoryLock::~DirectoryLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace kavrilo::platform
