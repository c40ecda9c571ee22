#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kavrilo::selfupdater {

// A system package (the .deb, say) installs this file, relative to the
// directory its executables live in, so that the self-update leaves their
// files to the package manager that owns them. Its first line is the command
// that updates the package.
inline constexpr std::string_view kPackageMarker = "../share/kavrilo/package-manager";
inline constexpr std::size_t kMaxPackageMarkerBytes = 4096;

// When `executable` belongs to a package-managed install: the update command
// its marker names, or "" when the marker names none or cannot be read.
// nullopt when there is no marker, the executable is then ours to replace.
std::optional<std::string> PackageUpdateCommand(const std::filesystem::path& executable);

}  // namespace kavrilo::selfupdater
