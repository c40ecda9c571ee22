/*
 * Makes uniquely named files and later recognises them by name alone. Creation and recognition
 * share the prefix, suffix and random length, so changing one of these leaves files made under the
 * former name unrecognised.
 */
#include "platform/fs/temporary_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

namespace kavrilo::platform {

namespace {

constexpr std::string_view kPrefix = ".kavrilo-", kSuffix = ".tmp", kOldInfix = ".tmp-";
constexpr std::size_t kRandomChars = 6;  // mkstemp's XXXXXX

bool isRandomPart(std::string_view text) {
  return text.size() == kRandomChars && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
         });
}

}  // namespace

TemporaryFile CreateTemporaryFile(const std::filesystem::path& directory, mode_t mode) {
  std::string pattern =
      (directory / (std::string(kPrefix) + std::string(kRandomChars, 'X') + std::string(kSuffix)))
          .string();
  // The six X's just before the 4-byte suffix are overwritten in place, so pattern then holds the
  // real name.
  const int fd = ::mkostemps(pattern.data(), static_cast<int>(kSuffix.size()), O_CLOEXEC);
  if (fd < 0) return {.error = errno};
  // Sets mode exactly, since fchmod ignores the umask.
  if (::fchmod(fd, mode) != 0) {
    // Saved first because close and unlink may change errno.
    const int err = errno;
    ::close(fd);
    ::unlink(pattern.c_str());
    return {.error = err};
  }
  return {.fd = fd, .path = pattern};
}

bool IsTemporaryFileName(std::string_view name, std::string_view targetName) {
  if (name.size() == kPrefix.size() + kRandomChars + kSuffix.size() && name.starts_with(kPrefix) &&
      name.ends_with(kSuffix)) {
    return isRandomPart(name.substr(kPrefix.size(), kRandomChars));
  }
  // For target "out.json", "out.json.tmp-a1B2c3" fits: 8 + 5 + 6 = 19 bytes.
  return !targetName.empty() &&
         name.size() == targetName.size() + kOldInfix.size() + kRandomChars &&
         name.starts_with(targetName) && name.substr(targetName.size()).starts_with(kOldInfix) &&
         isRandomPart(name.substr(name.size() - kRandomChars));
}

}  // namespace kavrilo::platform
