#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string_view>

#include "base/error.h"

namespace kavrilo::platform {

// Replaces an executable file with new bytes as one step: the bytes go to a
// temporary file in the executable's own directory, which takes the old
// file's permissions and is renamed over it on Commit. Until then, and after
// any failure, the old file stays whole; a replacement that is dropped
// without Commit removes its temporary file.
//
// One replacement at a time per file: Begin holds an exclusive lock on the
// old file until the object goes away, and a second Begin on the same file
// (from this process or another) fails at once instead of waiting. The
// temporary file is removed even when SIGINT or SIGTERM ends the tool
// (termination_cleanup.h).
class ExecutableReplacement {
 public:
  // Locks `target`, reads its permissions, removes the temporary files that
  // replacements killed before this process started left beside it, and
  // creates its own. Fails when the target cannot be opened, is locked by
  // another replacement, or its directory does not take new files.
  static base::Outcome<ExecutableReplacement> Begin(const std::filesystem::path& target);

  // Not begun: Write and Commit fail.
  ExecutableReplacement() = default;

  ExecutableReplacement(ExecutableReplacement&& other) noexcept;
  ExecutableReplacement& operator=(ExecutableReplacement&&) = delete;
  ExecutableReplacement(const ExecutableReplacement&) = delete;
  ~ExecutableReplacement();

  // Appends to the new content. A failed write (a full disk, the file-size
  // limit) ends the replacement: its temporary file is removed at once.
  base::Error Write(std::string_view bytes);

  // Looks at the new file before it goes in place: it is complete, closed
  // and has the old permissions (so it can be run); an error stops the
  // replacement and becomes Commit's error.
  using Check = std::function<base::Error(const std::filesystem::path& newFile)>;

  // Flushes the new content to disk, gives it the old permissions, passes it
  // to `check` when one is given, and renames it over the target. After a
  // failure the target is unchanged and the temporary file gone.
  base::Error Commit(const Check& check = {});

 private:
  void discard();

  std::filesystem::path target_;
  std::filesystem::path temp_;  // empty once renamed or removed
  mode_t mode_ = 0;
  int lockFd_ = -1;
  int tempFd_ = -1;
  int cleanupSlot_ = -1;  // see RememberTemporaryFile
};

}  // namespace kavrilo::platform
