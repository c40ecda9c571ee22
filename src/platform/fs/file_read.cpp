#include "platform/fs/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/errno_text.h"

namespace kavrilo::platform {
namespace {

base::Outcome<std::string> failure(std::string message) {
  return {{}, base::Error(std::move(message))};
}

}  // namespace

base::Outcome<std::string> ReadFileLimited(const std::filesystem::path& path, std::size_t maxBytes,
                                           Streams streams) {
  // Non-blocking, unless streams are wanted, so that opening a FIFO does not
  // wait for a writer; it makes no difference to reading a regular file.
  const int flags = streams == Streams::kAccept ? 0 : O_NONBLOCK;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | flags);
  if (fd < 0) return failure("open " + path.string() + ": " + ErrnoText(errno));
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } closer{fd};

  struct stat st {};
  if (::fstat(fd, &st) != 0) return failure("stat " + path.string() + ": " + ErrnoText(errno));
  // A device could block or never end, and so could a FIFO unless the caller
  // asked for one.
  const bool acceptedStream = streams == Streams::kAccept && S_ISFIFO(st.st_mode);
  if (!S_ISREG(st.st_mode) && !acceptedStream) {
    return failure(path.string() + " is not a regular file");
  }

  const std::string tooLarge =
      path.string() + " is larger than " + std::to_string(maxBytes) + " bytes";
  if (static_cast<std::size_t>(st.st_size) > maxBytes) return failure(tooLarge);

  // The file may grow while it is read: read at most one byte past the limit.
  std::string content(static_cast<std::size_t>(st.st_size) + 1, '\0');
  std::size_t filled = 0;
  for (;;) {
    if (filled == content.size()) {
      if (content.size() > maxBytes) return failure(tooLarge);
      content.resize(std::min(content.size() * 2, maxBytes + 1));
    }
    const ssize_t n = ::read(fd, content.data() + filled, content.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      return failure("read " + path.string() + ": " + ErrnoText(errno));
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  if (filled > maxBytes) return failure(tooLarge);
  content.resize(filled);
  return {std::move(content), {}};
}

}  // namespace kavrilo::platform
