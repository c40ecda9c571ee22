/*
 * Decodes, counts and writes UTF-8 one code point at a time. DecodeRune does all the validation,
 * and CodePointCount advances by the width it reports, which is at least 1, so counting ends on
 * malformed input too. AppendRune is the reverse direction and picks the shortest encoding.
 */
#include "base/utf8.h"

namespace kavrilo::base {

namespace {

constexpr DecodedRune kInvalid{kRuneError, 1};

bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

DecodedRune DecodeRune(std::string_view text) {
  const auto b0 = static_cast<unsigned char>(text[0]);
  if (b0 < 0x80) return {b0, 1};

  std::size_t width;
  char32_t rune;
  // The allowed range of the second byte is narrower than a plain continuation
  // byte for some leads: that is what rules out overlong forms, surrogates and
  // values past U+10FFFF.
  unsigned char low = 0x80, high = 0xBF;
  // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    width = 2;
    rune = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    width = 3;
    rune = b0 & 0x0F;
    if (b0 == 0xE0) low = 0xA0;
    if (b0 == 0xED) high = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    width = 4;
    rune = b0 & 0x07;
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;
  } else {
    return kInvalid;
  }
  // Must precede the reads below, which index up to width - 1.
  if (text.size() < width) return kInvalid;

  const auto b1 = static_cast<unsigned char>(text[1]);
  if (b1 < low || b1 > high) return kInvalid;
  // Each continuation byte adds six bits: C3 A7 gives (0x03 << 6) | 0x27 = 0xE7.
  rune = (rune << 6) | (b1 & 0x3F);
  for (std::size_t i = 2; i < width; ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (!isContinuation(b)) return kInvalid;
    rune = (rune << 6) | (b & 0x3F);
  }
  return {rune, width};
}

std::size_t CodePointCount(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++count) {
    const auto b = static_cast<unsigned char>(text[i]);
    // ASCII bytes skip the decoder.
    i += b < 0x80 ? 1 : DecodeRune(text.substr(i)).width;
  }
  return count;
}

void AppendRune(std::string& out, char32_t rune) {
  // Replaced before the length is chosen, so the substitute takes the three-byte branch.
  if ((rune >= 0xD800 && rune <= 0xDFFF) || rune > 0x10FFFF) rune = kRuneError;
  if (rune < 0x80) {
    out.push_back(static_cast<char>(rune));
  } else if (rune < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (rune >> 6)));
    out.push_back(static_cast<char>(0x80 | (rune & 0x3F)));
  } else if (rune < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (rune >> 12)));
    out.push_back(static_cast<char>(0x80 | ((rune >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (rune & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (rune >> 18)));
    out.push_back(static_cast<char>(0x80 | ((rune >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((rune >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (rune & 0x3F)));
  }
}

}  // namespace kavrilo::base
