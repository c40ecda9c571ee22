#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

#include "base/error.h"

namespace kavrilo::platform {

// How many leading bytes CheckExecutableHeader needs.
inline constexpr std::size_t kExecutableHeaderBytes = 4;

// Whether `firstBytes` (the start of a file) open an executable of this
// system's format: ELF on Linux, Mach-O (thin or universal) on macOS. An
// installer checks this before putting a downloaded file in the place of the
// running program. Fails with a message naming the expected format.
base::Error CheckExecutableHeader(std::string_view firstBytes);

// The same for a file: fails with "está vazio" when it has no bytes, the
// header's error, or "open|read <path>: <reason>".
base::Error CheckExecutableFile(const std::filesystem::path& path);

}  // namespace kavrilo::platform
