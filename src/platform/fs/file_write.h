#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string_view>

#include "base/error.h"
#include "platform/fs/file_in_use.h"

namespace kavrilo::platform {

// A file that appears at its final path complete or not at all: the content
// goes to a temporary file (temporary_file.h) in the target's directory,
// which replaces the target on Commit. The target is where a symbolic link
// leads (ResolveWriteTarget); the link itself stays. The temporary file is
// removed after any failure, and even when SIGINT or SIGTERM ends the tool.
class PendingFile {
 public:
  // Creates the temporary file (close-on-exec) with the given mode; fails
  // when the directory cannot take it or the target is not a regular file or
  // a new name (ResolveWriteTarget's errors).
  static base::Outcome<PendingFile> Create(const std::filesystem::path& target, mode_t mode);

  PendingFile(PendingFile&& other) noexcept;
  PendingFile& operator=(PendingFile&&) = delete;
  PendingFile(const PendingFile&) = delete;
  ~PendingFile();  // removes the temporary file unless committed

  // Writes everything, flushes it to disk and renames it over the target. An
  // existing target's permission bits are kept. With `mark`, the new file is
  // marked in use (InUseMark) from before it appears at its place. After a
  // failure the target is unchanged and the temporary file gone.
  base::Error Commit(std::string_view content, InUseMark* mark = nullptr);

  // Where the content goes: the target after its links.
  const std::filesystem::path& Target() const { return target_; }

 private:
  PendingFile(std::filesystem::path target, std::filesystem::path temp, int fd);
  void discard();

  std::filesystem::path target_;
  std::filesystem::path temp_;
  int fd_ = -1;
  int cleanupSlot_ = -1;  // see RememberTemporaryFile
};

}  // namespace kavrilo::platform
