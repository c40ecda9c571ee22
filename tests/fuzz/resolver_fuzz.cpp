// The resolver file is read by path, so each input becomes an in-memory file.
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "fuzz_input.h"
#include "nethealth/dns_servers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int fd = memfd_create("resolv.conf", MFD_CLOEXEC);
  if (fd < 0) return 0;
  for (size_t done = 0; done < size;) {
    const ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  (void)kavrilo::nethealth::getDNSServers("/proc/self/fd/" + std::to_string(fd));
  close(fd);
  return 0;
}
