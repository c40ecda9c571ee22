#pragma once

#include <ctime>
#include <filesystem>

#include "base/error.h"

namespace kavrilo::platform {

// What a directory entry itself is: a symbolic link is described as a link
// (not a directory, with its own modification time), never followed.
struct EntryStatus {
  bool isDirectory = false;
  std::timespec modified{};  // to the nanosecond where the file system keeps it
};

// Fails with "lstat <path>: <reason>" when the entry cannot be examined.
base::Outcome<EntryStatus> StatEntry(const std::filesystem::path& path);

}  // namespace kavrilo::platform
