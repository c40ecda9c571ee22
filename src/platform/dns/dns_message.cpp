/*
 * Parses the fixed header and then walks the first question's labels, checking bounds before each
 * read, so that input cut at any point gives nothing.
 */
#include "platform/dns/dns_message.h"

namespace kavrilo::platform {

namespace {

constexpr std::size_t kHeaderSize = 12;
constexpr std::size_t kMaxLabel = 63;
constexpr std::size_t kMaxName = 255;

// Joins two bytes, high byte first; the caller must have checked that `at + 1` is inside the
// message.
uint16_t word(std::span<const uint8_t> bytes, std::size_t at) {
  return static_cast<uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

char lower(uint8_t c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); }

}  // namespace

std::optional<DnsMessageHead> ReadDnsMessageHead(std::span<const uint8_t> message) {
  if (message.size() < kHeaderSize) return std::nullopt;
  DnsMessageHead head;
  head.id = word(message, 0);
  head.response = (message[2] & 0x80) != 0;
  head.truncated = (message[2] & 0x02) != 0;
  head.rcode = message[3] & 0x0f;
  if (word(message, 4) == 0) return std::nullopt;

  // The first question comes straight after the header, so a compression
  // pointer there could only point forward: no valid message has one.
  std::size_t at = kHeaderSize;
  std::size_t nameLength = 0;
  while (true) {
    if (at >= message.size()) return std::nullopt;
    const std::size_t label = message[at++];
    if (label == 0) break;
    // Also catches compression pointers, whose first byte is at least 0xc0 (192).
    if (label > kMaxLabel) return std::nullopt;
    // The length byte counts too: a fourth 63-byte label brings the sum to 256, over the limit.
    nameLength += label + 1;
    if (nameLength > kMaxName || at + label > message.size()) return std::nullopt;
    if (!head.qname.empty()) head.qname += '.';
    for (std::size_t i = 0; i < label; ++i) head.qname += lower(message[at + i]);
    at += label;
  }
  // Type and class must both be present, though only the type is read.
  if (at + 4 > message.size()) return std::nullopt;
  head.qtype = word(message, at);
  return head;
}

}  // namespace kavrilo::platform
