/*
 * Turns floating-point values and text into literals. FormatFloat lets std::to_chars do the
 * rounding, and except for 'f' with a given precision it parses the scientific form into Digits,
 * which formatDigits lays out through appendE or appendF. These helpers only place digits and
 * never round, so the digit count must be settled before they run. Quote and QuoteToASCII share
 * quoteWith, which decodes one code point at a time and escapes what isPrint rejects. No state is
 * kept between calls.
 */
#include "base/strconv.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <utility>

#include "base/utf8.h"

namespace kavrilo::base::strconv {

namespace {

// A non-negative value as decimal digits: 0.d[0]d[1]... × 10^dp, without
// trailing zeros (zero has no digits).
struct Digits {
  std::string d;
  // Position of the decimal point relative to the start of d: 123.456 is "123456" with dp 3, and
  // 1.5e-7 is "15" with dp -6.
  int dp = 0;
};

// Reads std::to_chars' scientific form ("1.2345e-07").
Digits fromScientific(std::string_view text) {
  Digits out;
  const std::size_t e = text.find('e');
  for (char c : text.substr(0, e)) {
    if (c != '.') out.d.push_back(c);
  }
  while (!out.d.empty() && out.d.back() == '0') out.d.pop_back();
  // std::from_chars accepts a minus sign but not a plus, so '+' is stepped over first.
  std::size_t expStart = e + 1;
  if (text[expStart] == '+') ++expStart;
  int exp = 0;
  std::from_chars(text.data() + expStart, text.data() + text.size(), exp);
  // Scientific form has one digit before the point and Digits has none, hence the + 1:
  // "1.2345e-07" gives "12345" with dp -6.
  out.dp = out.d.empty() ? 0 : exp + 1;
  return out;
}

// The cast matters for 32 bits: 0.1f needs the single digit 1 to read back as a float, but
// 0.10000000149011612 as a double.
Digits shortestDigits(double v, int bitSize) {
  char buf[64];
  auto result = bitSize == 32 ? std::to_chars(std::begin(buf), std::end(buf), static_cast<float>(v),
                                              std::chars_format::scientific)
                              : std::to_chars(std::begin(buf), std::end(buf), v,
                                              std::chars_format::scientific);
  return fromScientific(std::string_view(buf, result.ptr - buf));
}

// `count` significant digits, correctly rounded.
Digits roundedDigits(double v, int count) {
  // Beyond the digits, the text needs room for the point, 'e', the exponent sign and up to three
  // exponent digits.
  std::string buf(static_cast<std::size_t>(count) + 16, '\0');
  auto result = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::scientific,
                              count - 1);
  return fromScientific(std::string_view(buf.data(), result.ptr - buf.data()));
}

// Writes one digit, then prec decimals, padding with zeros once the digits run out: "12" with dp 3
// and prec 3 becomes 1.200e+02. Digits beyond prec are dropped unrounded.
void appendE(std::string& out, const Digits& d, int prec, char fmt) {
  const int nd = static_cast<int>(d.d.size());
  out.push_back(nd == 0 ? '0' : d.d[0]);
  if (prec > 0) {
    out.push_back('.');
    int i = 1;
    const int m = std::min(nd, prec + 1);
    if (i < m) {
      out.append(d.d, i, m - i);
      i = m;
    }
    for (; i <= prec; ++i) out.push_back('0');
  }
  out.push_back(fmt);
  int exp = nd == 0 ? 0 : d.dp - 1;
  out.push_back(exp < 0 ? '-' : '+');
  exp = std::abs(exp);
  if (exp < 10) out.push_back('0');
  out += std::to_string(exp);
}

// Writes the integer part, zero-filled up to the point, then prec decimals. Digits beyond prec are
// dropped unrounded.
void appendF(std::string& out, const Digits& d, int prec) {
  const int nd = static_cast<int>(d.d.size());
  if (d.dp > 0) {
    const int m = std::min(nd, d.dp);
    out.append(d.d, 0, m);
    out.append(d.dp - m, '0');
  } else {
    out.push_back('0');
  }
  if (prec > 0) {
    out.push_back('.');
    for (int i = 1; i <= prec; ++i) {
      // Index of the digit at decimal i. Outside the stored digits it is a zero: for "15" with dp
      // -6, decimals 1 to 6 are zeros and 7 and 8 are '1' and '5'.
      const int j = d.dp + i - 1;
      out.push_back(j >= 0 && j < nd ? d.d[j] : '0');
    }
  }
}

std::string formatDigits(bool negative, const Digits& d, int prec, char fmt, bool shortest) {
  std::string out = negative ? "-" : "";
  const int nd = static_cast<int>(d.d.size());
  switch (fmt) {
    case 'e':
    case 'E':
      appendE(out, d, prec, fmt);
      break;
    case 'f':
      appendF(out, d, prec);
      break;
    default: {
      int eprec = prec;
      if (eprec > nd && nd >= d.dp) eprec = nd;
      // The shortest form keeps plain notation up to six integer digits.
      if (shortest) eprec = 6;
      // The exponent as scientific notation would show it. In shortest form 123456 has exponent 5
      // and stays plain, while 1e6 has 6 and becomes 1e+06.
      const int exp = d.dp - 1;
      if (exp < -4 || exp >= eprec) {
        // Capping at nd leaves out trailing zeros, and the - 1 is for the digit before the point.
        appendE(out, d, std::min(prec, nd) - 1, fmt == 'G' ? 'E' : 'e');
      } else {
        // The decimals are the digits left after the point: 1.5 at precision 3 has nd 2 and dp 1,
        // so one decimal. For 100 the result is 0, not a negative count.
        appendF(out, d, std::max((prec > d.dp ? nd : prec) - d.dp, 0));
      }
    }
  }
  return out;
}

// Ranges of assigned code points that are neither letters, marks, numbers,
// punctuation nor symbols (controls, spaces, format characters, private use).
constexpr std::pair<char32_t, char32_t> kNotPrintable[] = {
    {0x80, 0xA0},       {0xAD, 0xAD},       {0x600, 0x605},      {0x61C, 0x61C},
    {0x6DD, 0x6DD},     {0x70F, 0x70F},     {0x890, 0x891},      {0x8E2, 0x8E2},
    {0x1680, 0x1680},   {0x180E, 0x180E},   {0x2000, 0x200F},    {0x2028, 0x202F},
    {0x205F, 0x2064},   {0x2066, 0x206F},   {0x3000, 0x3000},    {0xD800, 0xF8FF},
    {0xFDD0, 0xFDEF},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},    {0x110BD, 0x110BD},
    {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3},  {0x1D173, 0x1D17A},
    {0xE0001, 0xE0001}, {0xE0020, 0xE007F}, {0xF0000, 0x10FFFF},
};

bool isPrint(char32_t r) {
  if (r < 0x80) return r >= 0x20 && r < 0x7F;
  if ((r & 0xFFFE) == 0xFFFE) return false;  // the non-characters of every plane
  for (const auto& [first, last] : kNotPrintable) {
    // Returning early relies on the table being sorted and free of overlaps; a range added out of
    // order could be missed.
    if (r < first) return true;
    if (r <= last) return false;
  }
  return true;
}

constexpr char kHex[] = "0123456789abcdef";

constexpr std::pair<char32_t, const char*> kShortEscapes[] = {
    {'\a', "\\a"}, {'\b', "\\b"}, {'\f', "\\f"}, {'\n', "\\n"},
    {'\r', "\\r"}, {'\t', "\\t"}, {'\v', "\\v"},
};

void appendHex(std::string& out, uint32_t value, int digits) {
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
    out.push_back(kHex[(value >> shift) & 0xF]);
  }
}

void appendEscapedRune(std::string& out, char32_t r, bool asciiOnly) {
  // Both characters are printable, so they must be caught before the isPrint test lets them
  // through.
  if (r == '"' || r == '\\') {
    out.push_back('\\');
    out.push_back(static_cast<char>(r));
    return;
  }
  if (asciiOnly ? (r < 0x80 && isPrint(r)) : isPrint(r)) {
    AppendRune(out, r);
    return;
  }
  for (const auto& [c, escape] : kShortEscapes) {
    if (r == c) {
      out += escape;
      return;
    }
  }
  if (r < 0x20 || r == 0x7F) {
    out += "\\x";
    appendHex(out, r, 2);
  } else if (r < 0x10000) {
    out += "\\u";
    appendHex(out, r, 4);
  } else {
    out += "\\U";
    appendHex(out, r, 8);
  }
}

std::string quoteWith(std::string_view text, bool asciiOnly) {
  std::string out = "\"";
  while (!text.empty()) {
    const DecodedRune dr = DecodeRune(text);
    // Width 1 tells an invalid byte from a properly encoded U+FFFD, which is three bytes wide. The
    // raw byte is shown and decoding resumes at the next one.
    if (dr.rune == kRuneError && dr.width == 1) {
      out += "\\x";
      appendHex(out, static_cast<unsigned char>(text[0]), 2);
    } else {
      appendEscapedRune(out, dr.rune, asciiOnly);
    }
    text.remove_prefix(dr.width);
  }
  out.push_back('"');
  return out;
}

}  // namespace

std::string FormatFloat(double v, char fmt, int prec, int bitSize) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  // signbit also sees the sign of negative zero, which v < 0 would miss, so -0.0 prints as "-0".
  const bool negative = std::signbit(v);
  const double magnitude = std::fabs(v);

  if (prec < 0) {
    const Digits d = shortestDigits(magnitude, bitSize);
    const int nd = static_cast<int>(d.d.size());
    switch (fmt) {
      case 'e':
      case 'E':
        prec = std::max(nd - 1, 0);
        break;
      case 'f':
        // 123.456 has nd 6 and dp 3, so 3 decimals; 1e21 has nd 1 and dp 22, so the maximum gives
        // 0.
        prec = std::max(nd - d.dp, 0);
        break;
      default:
        prec = nd;
    }
    return formatDigits(negative, d, prec, fmt, true);
  }
  if (fmt == 'f') {
    // Room for the 309 integer digits of the largest double.
    std::string buf(static_cast<std::size_t>(prec) + 320, '\0');
    auto result = std::to_chars(buf.data(), buf.data() + buf.size(), magnitude,
                                std::chars_format::fixed, prec);
    buf.resize(result.ptr - buf.data());
    return negative ? "-" + buf : buf;
  }
  if (fmt == 'e' || fmt == 'E') {
    // prec counts decimals here, so one more significant digit is requested for the place before
    // the point.
    return formatDigits(negative, roundedDigits(magnitude, prec + 1), prec, fmt, false);
  }
  // Precision 0 is treated as 1: 123456 gives "1e+05".
  prec = std::max(prec, 1);
  return formatDigits(negative, roundedDigits(magnitude, prec), prec, fmt, false);
}

std::string Quote(std::string_view text) { return quoteWith(text, false); }

std::string QuoteToASCII(std::string_view text) { return quoteWith(text, true); }

}  // namespace kavrilo::base::strconv
