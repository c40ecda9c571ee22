#include "platform/fs/executable_replacement.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>

#include "platform/errno_text.h"
#include "platform/fs/stale_files.h"
#include "platform/fs/termination_cleanup.h"
#include "platform/fs/write_all.h"

namespace kavrilo::platform {

namespace {

base::Error errnoError(const std::string& what, const std::filesystem::path& path, int err) {
  return base::Error(what + " " + path.string() + ": " + ErrnoText(err));
}

constexpr std::string_view kNewInfix = ".new-";
constexpr std::size_t kRandomChars = 6;  // mkstemp's XXXXXX

// ".<name>.new-XXXXXX": the new executable while it downloads.
std::string temporaryPrefix(const std::filesystem::path& target) {
  return "." + target.filename().string() + std::string(kNewInfix);
}

bool isTemporaryOf(std::string_view name, std::string_view prefix) {
  return name.size() == prefix.size() + kRandomChars && name.starts_with(prefix) &&
         std::all_of(name.end() - kRandomChars, name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

}  // namespace

// Descriptors, temporary name and slot are emptied in `other`, so its destructor neither closes
// nor deletes what now belongs here.
ExecutableReplacement::ExecutableReplacement(ExecutableReplacement&& other) noexcept
    : target_(std::move(other.target_)),
      temp_(std::exchange(other.temp_, {})),
      mode_(other.mode_),
      lockFd_(std::exchange(other.lockFd_, -1)),
      tempFd_(std::exchange(other.tempFd_, -1)),
      cleanupSlot_(std::exchange(other.cleanupSlot_, -1)) {}

ExecutableReplacement::~ExecutableReplacement() {
  discard();
  if (lockFd_ >= 0) ::close(lockFd_);  // closing releases the lock
}

// Can run twice, as after a failed Commit and then in the destructor: each field is emptied once
// it is used.
void ExecutableReplacement::discard() {
  if (tempFd_ >= 0) ::close(std::exchange(tempFd_, -1));
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
  ForgetTemporaryFile(std::exchange(cleanupSlot_, -1));
}

base::Outcome<ExecutableReplacement> ExecutableReplacement::Begin(
    const std::filesystem::path& target) {
  base::Outcome<ExecutableReplacement> out;
  ExecutableReplacement& r = out.value;
  r.target_ = target;

  r.lockFd_ = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
  if (r.lockFd_ < 0) {
    out.error = errnoError("open", target, errno);
    return out;
  }
  // A lock on the file itself needs no lock file beside it and is released by
  // the system when the process dies.
  if (::flock(r.lockFd_, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    out.error = err == EWOULDBLOCK ? base::Error("outra atualização já está em andamento")
                                   : errnoError("lock", target, err);
    return out;
  }
  struct stat info {};
  if (::fstat(r.lockFd_, &info) != 0) {
    out.error = errnoError("stat", target, errno);
    return out;
  }
  if (!S_ISREG(info.st_mode)) {
    out.error = base::Error(target.string() + " não é um arquivo comum");
    return out;
  }
  r.mode_ = info.st_mode & 07777;

  // Under the lock no other installation is downloading: the partial
  // downloads of earlier ones that were killed are all that is left.
  const std::string prefix = temporaryPrefix(target);
  RemoveStaleFiles(target.parent_path(),
                   [&](std::string_view name) { return isTemporaryOf(name, prefix); });

  std::string pattern = (target.parent_path() / (prefix + "XXXXXX")).string();
  r.tempFd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (r.tempFd_ < 0) {
    out.error = errnoError("create", target.parent_path(), errno);
    return out;
  }
  r.temp_ = pattern;
  r.cleanupSlot_ = RememberTemporaryFile(pattern.c_str());
  return out;
}

base::Error ExecutableReplacement::Write(std::string_view bytes) {
  if (tempFd_ < 0) return base::Error("write " + target_.string() + ": replacement not open");
  if (const int err = WriteAll(tempFd_, bytes)) {
    // Nothing more can go in: a full disk or the file-size limit.
    const base::Error failure = errnoError("write", temp_, err);
    discard();
    return failure;
  }
  return {};
}

base::Error ExecutableReplacement::Commit(const Check& check) {
  if (tempFd_ < 0) return base::Error("commit " + target_.string() + ": replacement not open");
  base::Error err;
  // The data goes to disk before the rename, or a crash could leave the target's name on an
  // incomplete file.
  if (::fsync(tempFd_) != 0) {
    err = errnoError("sync", temp_, errno);
  } else if (::fchmod(tempFd_, mode_) != 0) {
    err = errnoError("chmod", temp_, errno);
  } else if (::close(std::exchange(tempFd_, -1)) != 0) {
    // Closed before the check: a file still open for writing cannot be run.
    err = errnoError("close", temp_, errno);
  }
  // Runs on the temporary path, so a rejected file leaves the target as it was.
  if (!err && check) err = check(temp_);
  if (!err && ::rename(temp_.c_str(), target_.c_str()) != 0) {
    err = errnoError("rename", target_, errno);
  }
  if (err) {
    discard();
    return err;
  }
  temp_.clear();
  ForgetTemporaryFile(std::exchange(cleanupSlot_, -1));
  // The rename itself reaches the disk with the directory.
  const int dirFd = ::open(target_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Best effort: the new file is already in place, so a failure here is not reported.
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return {};
}

}  // namespace kavrilo::platform
