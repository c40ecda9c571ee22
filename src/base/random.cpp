#include "base/random.h"

#include <openssl/err.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <vector>

namespace kavrilo::base {

// libcrypto's generator, seeded from the operating system's source, is the
// same call on every system the client runs on, and it keeps this layer free
// of system calls of its own.
Error FillRandom(std::span<unsigned char> buffer) {
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    const int chunk = static_cast<int>(std::min<std::size_t>(buffer.size() - filled, INT_MAX));
    if (RAND_bytes(buffer.data() + filled, chunk) != 1) {
      char reason[256];
      ERR_error_string_n(ERR_get_error(), reason, sizeof reason);
      return Error(std::string("RAND_bytes: ") + reason);
    }
    filled += static_cast<std::size_t>(chunk);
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
