#pragma once

#include <chrono>
#include <filesystem>

#include "base/time.h"

namespace kavrilo::platform {

// How long a save waits for another process's save in the same directory.
inline constexpr base::Duration kDirectoryLockPatience = std::chrono::seconds(10);

// An exclusive lock on a directory among the processes of this program that
// write files into it: while one holds it, no other is between creating its
// temporary file and renaming it, or in the middle of a clean-up. The lock
// goes with the object, or with the process.
class DirectoryLock {
 public:
  // Waits at most `patience`. The lock is not held (Held() is false) when the
  // directory cannot be opened for reading, its file system keeps no such
  // locks, or the wait ran out; the caller then goes on without it.
  static DirectoryLock Acquire(const std::filesystem::path& directory,
                               base::Duration patience = kDirectoryLockPatience);

  DirectoryLock(DirectoryLock&& other) noexcept;
  DirectoryLock& operator=(DirectoryLock&&) = delete;
  DirectoryLock(const DirectoryLock&) = delete;
  ~DirectoryLock();

  bool Held() const { return fd_ >= 0; }

 private:
  explicit DirectoryLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace kavrilo::platform
