/*
 * Writes a file through a temporary one beside it. Create refuses unsuitable targets and opens the
 * temporary file, Commit fills it and renames it over the target, and the destructor removes it if
 * that never happened. An open fd_ marks a file still pending, and the cleanup slot lets the
 * termination handler find it.
 */
#include "platform/fs/file_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>

#include "platform/errno_text.h"
#include "platform/fs/termination_cleanup.h"

namespace kavrilo::platform {

namespace {

// Reads errno, so call it before anything else can overwrite it.
base::Error errnoError(const std::string& what, const std::filesystem::path& path) {
  return base::Error(what + " " + path.string() + ": " + ErrnoText(errno));
}

}  // namespace

PendingFile::PendingFile(std::filesystem::path target, std::filesystem::path temp, int fd)
    : target_(std::move(target)), temp_(std::move(temp)), fd_(fd) {
  if (fd_ >= 0) cleanupSlot_ = RememberTemporaryFile(temp_.c_str());
}

// The source gives up descriptor and slot, so its destructor neither unlinks the file nor frees
// the slot.
PendingFile::PendingFile(PendingFile&& other) noexcept
    : target_(std::move(other.target_)),
      temp_(std::move(other.temp_)),
      fd_(std::exchange(other.fd_, -1)),
      cleanupSlot_(std::exchange(other.cleanupSlot_, -1)) {}

PendingFile::~PendingFile() {
  if (fd_ >= 0) {
    ::close(fd_);
    ::unlink(temp_.c_str());
  }
  ForgetTemporaryFile(cleanupSlot_);
}

base::Outcome<PendingFile> PendingFile::Create(const std::filesystem::path& target, mode_t mode) {
  // The rename at the end would fail on a directory, after all the work, and
  // would replace a device, FIFO or socket (/dev/null, say) with a regular
  // file: only a regular file or a new name is ever written.
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      errno = EISDIR;
      return {PendingFile({}, {}, -1), errnoError("open", target)};
    }
    if (!S_ISREG(st.st_mode)) {
      return {PendingFile({}, {}, -1),
              base::Error("open " + target.string() + ": not a regular file")};
    }
  }
  // Staying in the target's directory keeps the rename within one file system.
  std::string pattern = target.string() + ".tmp-XXXXXX";
  int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return {PendingFile({}, {}, -1), errnoError("open", target)};
  if (::fchmod(fd, mode) != 0) {
    // The error is built first because close and unlink may change errno.
    auto err = errnoError("chmod", pattern);
    ::close(fd);
    ::unlink(pattern.c_str());
    return {PendingFile({}, {}, -1), err};
  }
  return {PendingFile(target, pattern, fd), {}};
}

base::Error PendingFile::Commit(std::string_view content) {
  if (fd_ < 0) return base::Error("write " + target_.string() + ": file not open");
  while (!content.empty()) {
    ssize_t n = ::write(fd_, content.data(), content.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errnoError("write", target_);
    }
    // A write may take only part of the content; the loop goes on with the rest.
    content.remove_prefix(static_cast<size_t>(n));
  }
  // A file being replaced keeps the mode its owner gave it.
  struct stat st {};
  // The mask keeps permission bits only: 0100644 becomes 0644.
  if (::stat(target_.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      ::fchmod(fd_, st.st_mode & 07777) != 0) {
    return errnoError("chmod", temp_);
  }
  // Synced before the rename, so the target's name does not come to point at content not yet on
  // disk.
  if (::fsync(fd_) != 0) return errnoError("sync", target_);
  ::close(std::exchange(fd_, -1));
  const bool renamed = ::rename(temp_.c_str(), target_.c_str()) == 0;
  auto err = renamed ? base::Error() : errnoError("rename", target_);
  // fd_ is already -1 here, so the destructor would no longer remove the file.
  if (!renamed) ::unlink(temp_.c_str());
  ForgetTemporaryFile(std::exchange(cleanupSlot_, -1));
  return err;
}

}  // namespace kavrilo::platform
