/*
 * Thin wrappers over the system calls for descriptors 0 to 2, with no state of their own.
 * IgnoreBrokenPipes changes the whole process, and WriteStandardOutput relies on it to see a
 * vanished reader as an error code.
 */
#include "platform/core/standard_streams.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace kavrilo::platform {

void KeepStandardDescriptorsOpen() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    // Only EBADF means the descriptor is closed; an open one is left as it is.
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open() takes the lowest free number, which is this one. Not
    // close-on-exec: these are the standard streams children inherit.
    const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened != fd && opened >= 0) close(opened);
  }
}

void IgnoreBrokenPipes() { signal(SIGPIPE, SIG_IGN); }

OutputState WriteStandardOutput(std::string_view data, int* err) {
  while (!data.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EPIPE) return OutputState::kClosed;
      if (err) *err = errno;
      return OutputState::kFailed;
    }
    // After a short write only the rest is sent: 4 of 10 bytes taken leaves 6.
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return OutputState::kWritten;
}

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

std::size_t StandardErrorColumns() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

}  // namespace kavrilo::platform
