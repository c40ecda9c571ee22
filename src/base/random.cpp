#include "base/random.h"

#include <sys/random.h>

#include <cerrno>
#include <system_error>
#include <vector>

namespace kavrilo::base {

Error FillRandom(std::span<unsigned char> buffer) {
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    // Large requests may come back short, and a signal may interrupt a wait
    // for the pool to be seeded at boot.
    const ssize_t n = getrandom(buffer.data() + filled, buffer.size() - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error("getrandom: " + std::generic_category().message(errno));
    }
    filled += static_cast<std::size_t>(n);
  }
  return {};
}

Outcome<std::string> RandomHex(std::size_t bytes) {
  std::vector<unsigned char> raw(bytes);
  if (Error err = FillRandom(raw)) return {{}, err};
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * bytes);
  for (unsigned char b : raw) {
    hex.push_back(kDigits[b >> 4]);
    hex.push_back(kDigits[b & 0xF]);
  }
  return {hex, {}};
}

}  // namespace kavrilo::base
