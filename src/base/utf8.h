#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kavrilo::base {

// The code point at the start of a UTF-8 text and how many bytes it took.
struct DecodedRune {
  char32_t rune;
  std::size_t width;
};

// U+FFFD, which also stands for any byte that does not start a valid sequence.
inline constexpr char32_t kRuneError = 0xFFFD;

// Decodes the first code point of `text`, which must not be empty. A byte that
// does not begin a valid, shortest-form sequence (stray continuation bytes,
// overlong forms, surrogates, values above U+10FFFF, cut-off sequences) gives
// {kRuneError, 1}, so every invalid byte is accounted for exactly once. A
// properly encoded U+FFFD gives width 3.
DecodedRune DecodeRune(std::string_view text);

// The number of code points in `text`, each invalid byte counting as one. This
// is what field widths are measured in.
std::size_t CodePointCount(std::string_view text);

// Appends the UTF-8 encoding of `rune`; surrogates and values above U+10FFFF
// append U+FFFD instead.
void AppendRune(std::string& out, char32_t rune);

}  // namespace kavrilo::base
