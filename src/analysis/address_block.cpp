/*
 * Turns address and prefix text into bytes in network order, tests whether a block holds an
 * address, and writes addresses back in canonical form. Parsing tries IPv4 first and then IPv6,
 * whose dotted tail goes through the same IPv4 parser. Containment compares masked bytes, so it
 * relies on the prefix length having been checked against the family when the block was parsed.
 * The functions share no state, and bad text gives an empty optional or false.
 */
#include "analysis/address_block.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace kavrilo::analysis {

namespace {

constexpr std::size_t kIPv4Bytes = 4;
constexpr std::size_t kIPv6Bytes = 16;
constexpr std::size_t kIPv6Groups = 8;

int addressBits(AddressFamily family) { return family == AddressFamily::IPv4 ? 32 : 128; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Four dotted decimal parts into out[0..3]; a part with a leading zero, above
// 255, empty, or anything else around them fails.
bool parseIPv4(std::string_view text, uint8_t* out) {
  std::size_t part = 0;
  int value = 0;
  int digits = 0;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      // A zero that already has a digit behind it is a leading zero: "010" fails at its 1, while a
      // plain "0" passes.
      if (digits > 0 && value == 0) return false;
      value = value * 10 + (c - '0');
      // Checking after each digit also keeps value below 2560, so long digit strings cannot
      // overflow it.
      if (value > 255) return false;
      ++digits;
    } else if (c == '.' && digits > 0 && part < kIPv4Bytes - 1) {
      out[part++] = static_cast<uint8_t>(value);
      value = 0;
      digits = 0;
    } else {
      return false;
    }
  }
  // Refuses a text that ends on a dot, such as "1.2.3.", and one with too few parts, such as
  // "10.1".
  if (digits == 0 || part != kIPv4Bytes - 1) return false;
  out[part] = static_cast<uint8_t>(value);
  return true;
}

// Packs the groups from the left into a local buffer, noting the offset of "::", and afterwards
// moves what followed it to the end. out is written only on success.
bool parseIPv6(std::string_view text, uint8_t* out) {
  uint8_t bytes[kIPv6Bytes] = {};
  std::size_t filled = 0;
  // 17 can't be a real offset, so gap <= kIPv6Bytes means that a "::" was seen.
  std::size_t gap = kIPv6Bytes + 1;  // where "::" stands; none yet
  std::size_t i = 0;
  if (text.starts_with("::")) {
    gap = 0;
    i = 2;
  } else if (text.starts_with(':')) {
    return false;
  }
  while (i < text.size()) {
    const std::size_t groupStart = i;
    unsigned value = 0;
    // Reads up to five digits so that an overlong group is noticed and refused below instead of
    // being split in two.
    while (i < text.size() && i - groupStart < 5 && hexValue(text[i]) >= 0) {
      value = value * 16 + static_cast<unsigned>(hexValue(text[i]));
      ++i;
    }
    const std::size_t digits = i - groupStart;
    if (i < text.size() && text[i] == '.') {
      // A dotted IPv4 tail takes the last four bytes and ends the text.
      if (filled + kIPv4Bytes > kIPv6Bytes || !parseIPv4(text.substr(groupStart), bytes + filled)) {
        return false;
      }
      filled += kIPv4Bytes;
      i = text.size();
      break;
    }
    if (digits == 0 || digits > 4 || filled + 2 > kIPv6Bytes) return false;
    bytes[filled++] = static_cast<uint8_t>(value >> 8);
    bytes[filled++] = static_cast<uint8_t>(value);
    if (i == text.size()) break;
    // Also guarantees that text[i] is in range after the increment.
    if (text[i] != ':' || i + 1 == text.size()) return false;  // no trailing single ':'
    ++i;
    if (text[i] == ':') {
      if (gap <= kIPv6Bytes) return false;  // a second "::"
      gap = filled;
      ++i;
    }
  }
  if (gap <= kIPv6Bytes) {
    // "::" stands for one zero group at least.
    if (filled == kIPv6Bytes) return false;
    // For "2001:db8::1" filled is 6 and gap is 4, so 2 bytes move to offsets 14 and 15 and offsets
    // 4 to 13 become zero.
    const std::size_t moved = filled - gap;
    // Source and destination can overlap, as in "1::2:3:4:5:6:7", so the copy has to run from the
    // end.
    std::copy_backward(bytes + gap, bytes + filled, bytes + kIPv6Bytes);
    std::fill(bytes + gap, bytes + kIPv6Bytes - moved, uint8_t{0});
  } else if (filled != kIPv6Bytes) {
    return false;
  }
  std::copy(bytes, bytes + kIPv6Bytes, out);
  return true;
}

void appendIPv4(std::string& out, const uint8_t* bytes) {
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
  out += text;
}

std::string ipv6Text(const std::array<uint8_t, 16>& bytes) {
  unsigned groups[kIPv6Groups];
  for (std::size_t g = 0; g < kIPv6Groups; ++g) {
    groups[g] = static_cast<unsigned>(bytes[2 * g]) << 8 | bytes[2 * g + 1];
  }
  // The longest run of zero groups, the first of equal ones; a lone zero
  // group is written out.
  std::size_t bestStart = kIPv6Groups, bestLength = 0;
  for (std::size_t g = 0; g < kIPv6Groups;) {
    if (groups[g] != 0) {
      ++g;
      continue;
    }
    const std::size_t start = g;
    while (g < kIPv6Groups && groups[g] == 0) ++g;
    if (g - start > bestLength) {
      bestStart = start;
      bestLength = g - start;
    }
  }
  // A start of 8 lies past the last group, so the loop below shortens nothing.
  if (bestLength < 2) {
    bestStart = kIPv6Groups;
    bestLength = 0;
  }

  std::string out;
  for (std::size_t g = 0; g < kIPv6Groups; ++g) {
    if (g >= bestStart && g < bestStart + bestLength) {
      // The run writes one colon here; the second comes from the next group's separator, or from
      // the check after the loop when the run reaches the end, as in "1::".
      if (g == bestStart) out += ':';
      continue;
    }
    if (g != 0) out += ':';
    // The length must match exactly: ::1 has a run of 7 and stays hexadecimal, and so does
    // ::1:a01:203, whose group 5 is not ffff.
    if (g == 6 && bestStart == 0 && (bestLength == 6 || (bestLength == 5 && groups[5] == 0xffff))) {
      appendIPv4(out, bytes.data() + 12);
      return out;
    }
    char text[8];
    std::snprintf(text, sizeof text, "%x", groups[g]);
    out += text;
  }
  if (bestLength > 0 && bestStart + bestLength == kIPv6Groups) out += ':';
  return out;
}

}  // namespace

std::optional<IPAddress> ParseIPAddress(std::string_view text) {
  IPAddress address;
  // On success the remaining 12 bytes keep their initial zeros.
  if (parseIPv4(text, address.bytes.data())) {
    address.family = AddressFamily::IPv4;
    return address;
  }
  if (parseIPv6(text, address.bytes.data())) {
    address.family = AddressFamily::IPv6;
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
  // A lone "0" is a valid length, but "08" is not.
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
    // For /12 the masks are 0xff and 0xf0, so 172.31 matches 172.16 (31 & 0xf0 is 16) and 172.32
    // does not. With /0 the loop doesn't run and the whole family matches.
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
  if (address.family == AddressFamily::IPv6) return ipv6Text(address.bytes);
  std::string out;
  appendIPv4(out, address.bytes.data());
  return out;
}

}  // namespace kavrilo::analysis
