/*
 * Finds the running program's file by reading the /proc/self/exe link, so argv[0] and PATH play no
 * part.
 */
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/fs/executable_path.h"

namespace kavrilo::platform {

base::Outcome<std::string> ExecutablePath() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {{}, base::Error("readlink /proc/self/exe: " + ec.message())};
  return {path.string(), {}};
}

}  // namespace kavrilo::platform
