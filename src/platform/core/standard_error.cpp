/*
 * Loops over write until the view is empty, dropping the accepted bytes each time, because one
 * call may take only part.
 */
#include "platform/core/standard_error.h"

#include <unistd.h>

#include <cerrno>

namespace kavrilo::platform {

void WriteStandardError(std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace kavrilo::platform
