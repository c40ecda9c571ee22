#include "platform/fs/write_all.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace kavrilo::platform {

int WriteAll(int fd, std::string_view bytes) {
  // SIGXFSZ is sent to the writing thread; blocked here, it stays pending and
  // the write fails with EFBIG. The pending signal is taken before the mask
  // is restored, or it would end the process all the same.
  sigset_t fileSize, previous;
  sigemptyset(&fileSize);
  sigaddset(&fileSize, SIGXFSZ);
  pthread_sigmask(SIG_BLOCK, &fileSize, &previous);
  int err = 0;
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  sigset_t pending;
  if (err == EFBIG && sigpending(&pending) == 0 && sigismember(&pending, SIGXFSZ) == 1) {
    int taken = 0;
    sigwait(&fileSize, &taken);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return err;
}

}  // namespace kavrilo::platform
