#pragma once

#include <filesystem>
#include <string_view>

#include "base/error.h"
#include "base/time.h"

namespace kavrilo::selfupdater {

// How long a downloaded client may take to print its version.
inline constexpr base::Duration kVersionRunTimeout = std::chrono::seconds(10);

// Whether the downloaded client in `file` (complete and executable) can take
// the place of the running one: it is not empty, it is an executable of this
// system's format, and run once as `<file> version`, within `runTimeout`, it
// exits with status 0 after printing `announcedVersion` (the same text, or a
// version equal to it: "v1.2.0" and "1.2.0" agree). A matching checksum only
// says the bytes are the ones published; this says they are a client.
// Failure: "o arquivo baixado não é um executável válido: <why>".
base::Error CheckNewExecutable(const std::filesystem::path& file, std::string_view announcedVersion,
                               base::Duration runTimeout = kVersionRunTimeout);

}  // namespace kavrilo::selfupdater
