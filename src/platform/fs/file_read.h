#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "base/error.h"

namespace kavrilo::platform {

// The whole content of a regular file of at most `maxBytes` bytes. Failure:
// "open <path>: <reason>", "read <path>: <reason>", "<path> is not a regular
// file", or "<path> is larger than <maxBytes> bytes"; the value is then empty.
base::Outcome<std::string> ReadFileLimited(const std::filesystem::path& path, std::size_t maxBytes);

}  // namespace kavrilo::platform
