#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string_view>

#include "base/error.h"

namespace kavrilo::platform {

// A file that appears at its final path complete or not at all: the content
// goes to a temporary file beside it, which replaces the target on Commit.
// Creating one checks that the directory is writable before any work is done.
// The temporary file is removed even when SIGINT or SIGTERM ends the tool.
class PendingFile {
 public:
  // Creates the temporary file (close-on-exec) with the given mode; fails
  // when the directory cannot take it or the target exists and is not a
  // regular file (a directory, device, FIFO or socket, also through a link).
  static base::Outcome<PendingFile> Create(const std::filesystem::path& target, mode_t mode);

  PendingFile(PendingFile&& other) noexcept;
  PendingFile& operator=(PendingFile&&) = delete;
  PendingFile(const PendingFile&) = delete;
  ~PendingFile();  // removes the temporary file unless committed

  // Writes everything, flushes it to disk and renames it over the target. An
  // existing target's permission bits are kept.
  base::Error Commit(std::string_view content);

 private:
  PendingFile(std::filesystem::path target, std::filesystem::path temp, int fd);

  std::filesystem::path target_;
  std::filesystem::path temp_;
  int fd_ = -1;
  int cleanupSlot_ = -1;  // see RememberTemporaryFile
};

}  // namespace kavrilo::platform
