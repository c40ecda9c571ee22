/*
 * Formats address bytes as text, without asking the system for anything.
 */
#include "platform/netif/interfaces.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cstdio>

namespace kavrilo::platform {

std::string HardwareAddressText(const std::vector<uint8_t>& bytes) {
  std::string text;
  for (uint8_t byte : bytes) {
    char pair[4];
    std::snprintf(pair, sizeof pair, "%02x", byte);
    if (!text.empty()) text += ':';
    text += pair;
  }
  return text;
}

std::string PrefixText(const InterfaceAddress& address) {
  char text[INET6_ADDRSTRLEN] = {};
  // inet_ntop takes no input length, so the byte count is checked first: 16 for AF_INET6 and 4
  // otherwise. A mismatch or a failed conversion gives an empty text.
  const std::size_t want = address.family == AF_INET6 ? 16 : 4;
  if (address.bytes.size() != want ||
      inet_ntop(address.family, address.bytes.data(), text, sizeof text) == nullptr) {
    return "";
  }
  return std::string(text) + "/" + std::to_string(address.prefixLength);
}

}  // namespace kavrilo::platform
