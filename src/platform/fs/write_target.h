#pragma once

#include <filesystem>

#include "base/error.h"

namespace kavrilo::platform {

// The file that writing to `path` lands in, as `cp` and `curl -o` see it:
// `path` itself, or, when it is a symbolic link, the file at the end of its
// chain of links (which need not exist yet: a dangling link names the file
// to create). The link itself is never replaced. Fails, naming `path`, when
// what is there is not a regular file ("open <path>: is a directory", "open
// <path>: not a regular file", a FIFO or device behind a link included), when
// the chain loops or cannot be read, or when it passes through a link whose
// text does not name what it points to (/proc/self/fd/N of a pipe or of a
// deleted file).
base::Outcome<std::filesystem::path> ResolveWriteTarget(const std::filesystem::path& path);

// The directory a file is created in: its parent, or "." for a bare name.
std::filesystem::path DirectoryOf(const std::filesystem::path& file);

// Whether a new file can be made in `directory` now: one is created and
// removed again. Failure: "create file in <directory>: <reason>".
base::Error CheckTakesNewFiles(const std::filesystem::path& directory);

// Whether a file could be written to `path` now, the way PendingFile writes
// one (a new file beside the target, renamed over it): the target resolves
// (ResolveWriteTarget), its directory takes a new file, and an existing
// target can be replaced (not immutable or append-only, not another user's
// file in a sticky directory). The check leaves nothing behind. Failure:
// "open <target>: <reason>" or "replace <target>: <reason>".
base::Error CheckReplaceable(const std::filesystem::path& path);

}  // namespace kavrilo::platform
