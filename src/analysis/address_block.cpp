#include "analysis/address_block.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <charconv>

namespace kavrilo::analysis {

namespace {

int addressBits(int family) { return family == AF_INET ? 32 : 128; }

}  // namespace

std::optional<IPAddress> ParseIPAddress(std::string_view text) {
  // The longest IPv6 text with an embedded IPv4 tail; anything longer, or
  // holding a NUL that would cut the C string short, is no address.
  if (text.empty() || text.size() >= INET6_ADDRSTRLEN || text.find('\0') != text.npos) {
    return std::nullopt;
  }
  const std::string cText(text);
  IPAddress address;
  if (inet_pton(AF_INET, cText.c_str(), address.bytes.data()) == 1) {
    address.family = AF_INET;
    return address;
  }
  if (inet_pton(AF_INET6, cText.c_str(), address.bytes.data()) == 1) {
    address.family = AF_INET6;
    return address;
  }
  return std::nullopt;
}

std::optional<AddressBlock> ParseAddressBlock(std::string_view text) {
  const size_t slash = text.find('/');
  if (slash == text.npos) return std::nullopt;
  std::optional<IPAddress> base = ParseIPAddress(text.substr(0, slash));
  if (!base) return std::nullopt;

  const std::string_view lengthText = text.substr(slash + 1);
  if (lengthText.empty() || (lengthText.size() > 1 && lengthText[0] == '0')) return std::nullopt;
  int length = 0;
  const char* end = lengthText.data() + lengthText.size();
  auto [stop, ec] = std::from_chars(lengthText.data(), end, length);
  if (ec != std::errc() || stop != end || length < 0 || length > addressBits(base->family)) {
    return std::nullopt;
  }
  return AddressBlock{*base, length};
}

bool Contains(const AddressBlock& block, const IPAddress& address) {
  if (block.base.family != address.family) return false;
  int bits = block.prefixLength;
  for (size_t i = 0; bits > 0; ++i, bits -= 8) {
    const uint8_t mask = bits >= 8 ? 0xff : static_cast<uint8_t>(0xff << (8 - bits));
    if ((block.base.bytes[i] & mask) != (address.bytes[i] & mask)) return false;
  }
  return true;
}

bool LiesIn(std::string_view text, const AddressBlock& block) {
  std::optional<IPAddress> address = ParseIPAddress(text);
  return address && Contains(block, *address);
}

std::string CanonicalText(const IPAddress& address) {
  char text[INET6_ADDRSTRLEN] = {};
  if (inet_ntop(address.family, address.bytes.data(), text, sizeof text) == nullptr) return {};
  return text;
}

}  // namespace kavrilo::analysis
