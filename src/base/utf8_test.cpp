/*
 * Exercises decoding, counting and encoding of UTF-8 with well-formed text and with each kind of
 * malformed sequence. The round-trip test feeds the encoder's output to the decoder, so the two
 * must agree on both value and length.
 */
#include "base/utf8.h"

#include <gtest/gtest.h>

namespace kavrilo::base {
namespace {

TEST(Utf8, DecodeRune) {
  struct Case {
    std::string text;
    char32_t rune;
    std::size_t width;
  } cases[] = {
      {"a", 'a', 1},
      {"\xC3\xA7o", 0xE7, 2},               // ç
      {"\xE2\x9C\x85", 0x2705, 3},          // ✅
      {"\xF0\x9F\x98\x80", 0x1F600, 4},     // 😀
      {"\xEF\xBF\xBD", kRuneError, 3},      // a real U+FFFD
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},    // the last code point
      {"\x80", kRuneError, 1},              // stray continuation byte
      {"\xC0\xAF", kRuneError, 1},          // overlong '/'
      {"\xE0\x80\xAF", kRuneError, 1},      // overlong, three bytes
      {"\xED\xA0\x80", kRuneError, 1},      // surrogate U+D800
      {"\xF4\x90\x80\x80", kRuneError, 1},  // above U+10FFFF
      {"\xE2\x9C", kRuneError, 1},          // cut short
      {"\xE2\x41\x85", kRuneError, 1},      // not a continuation byte
      {"\xFF", kRuneError, 1},
  };
  for (const auto& c : cases) {
    // Printed in escaped form, since many of the texts are not valid UTF-8.
    SCOPED_TRACE(::testing::PrintToString(c.text));
    const DecodedRune got = DecodeRune(c.text);
    EXPECT_EQ(got.rune, c.rune);
    EXPECT_EQ(got.width, c.width);
  }
}

TEST(Utf8, CodePointCount) {
  // Some literals below are split because a hex escape takes in every hex digit that follows, so a
  // "b" or "a" right after it would become part of the escape.
  struct Case {
    std::string text;
    std::size_t count;
  } cases[] = {
      {"", 0},
      {"abc", 3},
      {"ação", 4},
      {"✅ Bom", 5},
      {"😀😀", 2},
      {"a\xFF\xFE"
       "b",
       4},  // each invalid byte counts once
      {"\xE2\x9C"
       "a",
       3},  // a cut-off sequence is two invalid bytes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    EXPECT_EQ(CodePointCount(c.text), c.count);
  }
}

TEST(Utf8, AppendRuneRoundTrips) {
  // Includes the values on both sides of each change in encoded length: 0x7F and 0x80, 0x7FF and
  // 0x800, 0xFFFF and 0x10000.
  for (char32_t r : {U'a', U'\x7F', U'\x80', U'ç', U'\x7FF', U'\x800', U'✅', U'\xFFFF', U'\x10000',
                     U'😀', U'\x10FFFF'}) {
    SCOPED_TRACE(static_cast<uint32_t>(r));
    std::string text;
    AppendRune(text, r);
    const DecodedRune got = DecodeRune(text);
    EXPECT_EQ(got.rune, r);
    EXPECT_EQ(got.width, text.size());
  }
}

TEST(Utf8, AppendRuneReplacesWhatCannotBeEncoded) {
  // Both ends of the surrogate range and the first value past the last code point.
  for (char32_t r : {char32_t{0xD800}, char32_t{0xDFFF}, char32_t{0x110000}}) {
    SCOPED_TRACE(static_cast<uint32_t>(r));
    std::string text;
    AppendRune(text, r);
    EXPECT_EQ(text, "\xEF\xBF\xBD");
  }
}

}  // namespace
}  // namespace kavrilo::base
