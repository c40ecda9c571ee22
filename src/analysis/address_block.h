#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kavrilo::analysis {

// An IPv4 or IPv6 address as the system's parser reads it.
struct IPAddress {
  int family = 0;                   // AF_INET or AF_INET6
  std::array<uint8_t, 16> bytes{};  // the first 4 for IPv4, network order
};

// An address block in prefix notation ("10.0.0.0/8", "2001:db8::/32").
struct AddressBlock {
  IPAddress base;
  int prefixLength = 0;
};

// The address written in `text` (dotted IPv4 without leading zeros, or any
// IPv6 form without a zone); nothing for any other text.
std::optional<IPAddress> ParseIPAddress(std::string_view text);

// The block written as address, '/', and a decimal prefix length no longer
// than the address (no sign, no leading zero); bits past the prefix may be
// set and are ignored. Nothing for any other text.
std::optional<AddressBlock> ParseAddressBlock(std::string_view text);

// Whether the block holds the address. An IPv4 block holds IPv4 addresses
// only and an IPv6 block IPv6 addresses only.
bool Contains(const AddressBlock& block, const IPAddress& address);

// Whether `text` is a valid address inside the block; an invalid text lies in
// no block.
bool LiesIn(std::string_view text, const AddressBlock& block);

// The address in its usual text form ("10.0.0.1", "2001:db8::1").
std::string CanonicalText(const IPAddress& address);

}  // namespace kavrilo::analysis
