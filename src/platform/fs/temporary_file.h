#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string_view>

namespace kavrilo::platform {

// A file being written before it is renamed over its target. Its name is
// hidden and short (".kavrilo-XXXXXX.tmp"), so a target name of NAME_MAX
// bytes still leaves room for it.
struct TemporaryFile {
  int fd = -1;  // close-on-exec
  std::filesystem::path path;
  int error = 0;  // errno when it could not be made
};

// Creates a new temporary file in `directory` with `mode`.
TemporaryFile CreateTemporaryFile(const std::filesystem::path& directory, mode_t mode);

// Whether `name` is a temporary file of ours for a target named
// `targetName`: the hidden form above, or "<targetName>.tmp-XXXXXX", the
// form earlier versions wrote beside the target.
bool IsTemporaryFileName(std::string_view name, std::string_view targetName);

}  // namespace kavrilo::platform
