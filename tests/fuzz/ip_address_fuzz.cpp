// Address texts of a report (interface addresses, blocks), read by the
// analysis package's own parser. Differential: it must accept exactly the
// texts the C library accepts, the same bytes, and write an accepted address
// as the C library writes it.
#include <arpa/inet.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "analysis/address_block.h"
#include "fuzz_input.h"

namespace {

using kavrilo::analysis::AddressFamily;

void check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = kavrilo::fuzz::text(data, size);
  const auto parsed = kavrilo::analysis::ParseIPAddress(text);
  (void)kavrilo::analysis::ParseAddressBlock(text);

  // The C library reads up to the first NUL; a text holding one is no address.
  const std::string terminated(text);
  unsigned char bytes[16] = {};
  int family = 0;
  if (terminated.find('\0') == std::string::npos) {
    if (inet_pton(AF_INET, terminated.c_str(), bytes) == 1) {
      family = AF_INET;
    } else if (inet_pton(AF_INET6, terminated.c_str(), bytes) == 1) {
      family = AF_INET6;
    }
  }
  check(parsed.has_value() == (family != 0));
  if (!parsed) return 0;

  check(parsed->family == (family == AF_INET ? AddressFamily::IPv4 : AddressFamily::IPv6));
  check(std::memcmp(parsed->bytes.data(), bytes, family == AF_INET ? 4 : 16) == 0);
  char written[INET6_ADDRSTRLEN];
  check(inet_ntop(family, bytes, written, sizeof written) != nullptr);
  check(kavrilo::analysis::CanonicalText(*parsed) == written);
  return 0;
}
