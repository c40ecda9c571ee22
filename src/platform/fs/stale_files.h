#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

namespace kavrilo::platform {

// Removes the entries of `directory` (files and links, never directories)
// whose names `isOurs` accepts and that were last modified before this
// process started: left behind by a process that was killed while it wrote
// them. A file still being written by a process that runs now is newer than
// that. Hold a lock that keeps other writers of such files away while
// calling this. Failures are ignored.
void RemoveStaleFiles(const std::filesystem::path& directory,
                      const std::function<bool(std::string_view name)>& isOurs);

}  // namespace kavrilo::platform
