#include "selfupdater/package_managed.h"

#include <system_error>

#include "platform/fs/file_read.h"

namespace kavrilo::selfupdater {

std::optional<std::string> PackageUpdateCommand(const std::filesystem::path& executable) {
  const std::filesystem::path marker = executable.parent_path() / kPackageMarker;
  std::error_code ec;
  if (!std::filesystem::exists(marker, ec)) return std::nullopt;
  // The marker's presence is what counts; its text only helps the user.
  auto [text, err] = platform::ReadFileLimited(marker, kMaxPackageMarkerBytes);
  if (err) return std::string();
  std::string line = text.substr(0, text.find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace kavrilo::selfupdater
