#include "platform/fs/file_write.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "platform/errno_text.h"
#include "platform/fs/temporary_file.h"
#include "platform/fs/termination_cleanup.h"
#include "platform/fs/write_all.h"
#include "platform/fs/write_target.h"

namespace kavrilo::platform {

namespace {

base::Error errnoError(const std::string& what, const std::filesystem::path& path, int err) {
  return base::Error(what + " " + path.string() + ": " + ErrnoText(err));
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

PendingFile::~PendingFile() { discard(); }

void PendingFile::discard() {
  if (fd_ >= 0) {
    ::close(std::exchange(fd_, -1));
    ::unlink(temp_.c_str());
  }
  ForgetTemporaryFile(std::exchange(cleanupSlot_, -1));
}

base::Outcome<PendingFile> PendingFile::Create(const std::filesystem::path& target, mode_t mode) {
  // The rename at the end would fail on a directory, after all the work, and
  // would replace a device, FIFO, socket or link with a regular file.
  auto [resolved, resolveErr] = ResolveWriteTarget(target);
  if (resolveErr) return {PendingFile({}, {}, -1), resolveErr};
  TemporaryFile temp = CreateTemporaryFile(DirectoryOf(resolved), mode);
  if (temp.fd < 0) return {PendingFile({}, {}, -1), errnoError("open", resolved, temp.error)};
  return {PendingFile(resolved, temp.path, temp.fd), {}};
}

base::Error PendingFile::Commit(std::string_view content, InUseMark* mark) {
  if (fd_ < 0) return base::Error("write " + target_.string() + ": file not open");
  base::Error err;
  struct stat existing {};
  if (const int writeErr = WriteAll(fd_, content)) {
    err = errnoError("write", target_, writeErr);
  } else if (::stat(target_.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) &&
             ::fchmod(fd_, existing.st_mode & 07777) != 0) {
    // A file being replaced keeps the mode its owner gave it.
    err = errnoError("chmod", temp_, errno);
  } else if (::fsync(fd_) != 0) {
    err = errnoError("sync", target_, errno);
  } else {
    // Marked before it appears at its place, so that no clean-up finds it
    // there unmarked.
    const bool marked = mark != nullptr && ::flock(fd_, LOCK_SH | LOCK_NB) == 0;
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
      err = errnoError("rename", target_, errno);
    } else {
      const int fd = std::exchange(fd_, -1);
      if (marked) {
        *mark = InUseMark(fd);
      } else {
        ::close(fd);
      }
    }
  }
  discard();  // after a success only forgets the renamed name
  return err;
}

}  // namespace kavrilo::platform
