#pragma once

#include <sys/types.h>

#include <filesystem>

namespace kavrilo::platform {

// Whether the file or directory at `path` (not followed if it is a link) is
// marked immutable or append-only, so that it can be neither replaced nor
// removed, whatever its permissions say. False when that cannot be told.
bool ProtectedFromChange(const std::filesystem::path& path);

// The user the system checks file access against for this thread.
uid_t FileAccessUser();

}  // namespace kavrilo::platform
