#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kavrilo::analysis {

enum class AddressFamily { IPv4, IPv6 };

// An IPv4 or IPv6 address.
struct IPAddress {
  AddressFamily family = AddressFamily::IPv4;
  std::array<uint8_t, 16> bytes{};  // the first 4 for IPv4, network order
};

// An address block in prefix notation ("10.0.0.0/8", "2001:db8::/32").
struct AddressBlock {
  IPAddress base;
  int prefixLength = 0;
};

// The address written in `text`: four dotted decimal parts of 0 to 255
// without leading zeros, or IPv6 groups of one to four hexadecimal digits of
// either case with at most one "::" standing for at least one zero group and
// an optional dotted IPv4 tail; no zone, no spaces. Nothing for any other
// text. These are the forms the C library's inet_pton accepts.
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

// The address in its usual text form ("10.0.0.1", "2001:db8::1"): lower-case
// groups without leading zeros, the longest run of two or more zero groups
// (the first of equal runs) as "::", and IPv4-compatible (::a.b.c.d) and
// IPv4-mapped (::ffff:a.b.c.d) addresses with a dotted tail, as the C
// library's inet_ntop writes it.
std::string CanonicalText(const IPAddress& address);

}  // namespace kavrilo::analysis
