/*
 * Reads up to the first four bytes of a file and lets CheckExecutableHeader judge them; open and
 * read failures carry the path and the system's reason.
 */
#include "platform/fs/executable_format.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/errno_text.h"

namespace kavrilo::platform {

base::Error CheckExecutableFile(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return base::Error("open " + path.string() + ": " + ErrnoText(errno));
  char header[kExecutableHeaderBytes];
  std::size_t filled = 0;
  while (filled < sizeof header) {
    const ssize_t n = ::read(fd, header + filled, sizeof header - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Kept because close may overwrite errno.
      const int err = errno;
      ::close(fd);
      return base::Error("read " + path.string() + ": " + ErrnoText(err));
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (filled == 0) return base::Error("está vazio");
  // A file of one to three bytes reaches this check too, with a shorter view.
  return CheckExecutableHeader(std::string_view(header, filled));
}

}  // namespace kavrilo::platform
