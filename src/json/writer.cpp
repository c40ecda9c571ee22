#include "json/writer.h"

#include <array>
#include <charconv>
#include <cmath>

namespace kavrilo::json {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// ASCII bytes written as themselves. Besides what JSON requires, <, > and &
// are escaped so the document can sit inside an HTML page unchanged.
constexpr std::array<bool, 128> kSafe = [] {
  std::array<bool, 128> safe{};
  for (int b = 0x20; b < 128; ++b)
    safe[b] = b != '"' && b != '\\' && b != '<' && b != '>' && b != '&';
  return safe;
}();

// Length of the well-formed UTF-8 sequence starting at s[i] (a byte >= 0x80),
// or 0 when there is none: stray continuation bytes, overlong forms,
// surrogates, code points past U+10FFFF and truncated sequences. Each byte of
// an ill-formed sequence is then replaced on its own.
size_t sequenceLength(std::string_view s, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const unsigned char b0 = byte(0);
  size_t size = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    size = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    size = 3;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    size = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (s.size() - i < size) return 0;
  if (byte(1) < lo || byte(1) > hi) return 0;
  for (size_t k = 2; k < size; ++k) {
    if (byte(k) < 0x80 || byte(k) > 0xBF) return 0;
  }
  return size;
}

void appendQuoted(std::string& out, std::string_view s) {
  out += '"';
  size_t start = 0;
  const auto flush = [&](size_t i) { out.append(s.data() + start, i - start); };
  for (size_t i = 0; i < s.size();) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      if (kSafe[b]) {
        ++i;
        continue;
      }
      flush(i);
      out += '\\';
      switch (b) {
        case '"':
        case '\\':
          out += static_cast<char>(b);
          break;
        case '\b':
          out += 'b';
          break;
        case '\f':
          out += 'f';
          break;
        case '\n':
          out += 'n';
          break;
        case '\r':
          out += 'r';
          break;
        case '\t':
          out += 't';
          break;
        default:
          out += "u00";
          out += kHex[b >> 4];
          out += kHex[b & 0xF];
      }
      start = ++i;
      continue;
    }
    const size_t n = sequenceLength(s, i);
    if (n == 0) {
      flush(i);
      out += "\\ufffd";
      start = ++i;
      continue;
    }
    // U+2028 and U+2029 end a line in JavaScript source.
    if (n == 3 && b == 0xE2 && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(s[i + 2]) & 0xFE) == 0xA8) {
      flush(i);
      out += "\\u202";
      out += kHex[static_cast<unsigned char>(s[i + 2]) & 0xF];
      start = i += 3;
      continue;
    }
    i += n;
  }
  flush(s.size());
  out += '"';
}

// The shortest digits that read back as `v`, laid out the way the readers of
// the document expect: exponent form (with a one-digit negative exponent where it
// fits, as in 1e-7) below 1e-6 and from 1e21 on, plain decimals otherwise,
// with zeros rather than more digits filling up large integers.
template <class F>
void appendShortest(std::string& out, F v) {
  char buf[64];
  const char* end = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific).ptr;
  const F magnitude = std::fabs(v);
  if (magnitude != 0 && (magnitude < F(1e-6) || magnitude >= F(1e21))) {
    size_t n = end - buf;
    if (buf[n - 4] == 'e' && buf[n - 3] == '-' && buf[n - 2] == '0') {
      buf[n - 2] = buf[n - 1];
      --n;
    }
    out.append(buf, n);
    return;
  }
  // buf holds [-]d[.ddd]e±xx.
  const char* p = buf;
  if (*p == '-') out += *p++;
  char digits[24];
  int count = 0;
  for (; *p != 'e'; ++p) {
    if (*p != '.') digits[count++] = *p;
  }
  int exponent = 0;
  std::from_chars(p + (p[1] == '+' ? 2 : 1), end, exponent);
  const int point = exponent + 1;  // digits before the decimal point
  if (point <= 0) {
    out += "0.";
    out.append(-point, '0');
    out.append(digits, count);
  } else if (point >= count) {
    out.append(digits, count);
    out.append(point - count, '0');
  } else {
    out.append(digits, point);
    out += '.';
    out.append(digits + point, count - point);
  }
}

// How messages name the values that cannot be encoded.
const char* nonFiniteName(double v) {
  if (std::isnan(v)) return "NaN";
  return v > 0 ? "+Inf" : "-Inf";
}

}  // namespace

void Writer::Key(std::string_view name) {
  separate();
  appendQuoted(out_, name);
  out_ += ':';
  if (indented_) out_ += ' ';
}

void Writer::Int(int64_t v) {
  char buf[24];
  out_.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

void Writer::Uint(uint64_t v) {
  char buf[24];
  out_.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

void Writer::Double(double v) {
  if (!std::isfinite(v)) return fail(std::string("json: unsupported value: ") + nonFiniteName(v));
  appendShortest(out_, v);
}

void Writer::Float(float v) {
  if (!std::isfinite(v)) return fail(std::string("json: unsupported value: ") + nonFiniteName(v));
  appendShortest(out_, v);
}

void Writer::String(std::string_view v) { appendQuoted(out_, v); }

void Writer::Timestamp(const base::Time& v) {
  out_ += '"';
  const size_t start = out_.size();
  base::AppendRFC3339(out_, v);
  const std::string_view text(out_.data() + start, out_.size() - start);
  // What the text can show but RFC 3339 cannot hold: a year that is not
  // exactly four digits, a zone offset of a day or more.
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  const char* problem = nullptr;
  if (text[4] != '-') {
    problem = "year outside of range [0,9999]";
  } else if (text.back() != 'Z') {
    const std::string_view hours = text.substr(text.size() - 5, 2);
    if (digit(text[text.size() - 6]) || (hours[0] - '0') * 10 + (hours[1] - '0') >= 24) {
      problem = "timezone hour outside of range [0,23]";
    }
  }
  if (problem != nullptr) {
    fail(std::string("json: error calling MarshalJSON for type time.Time: Time.MarshalJSON: ") +
         problem);
  }
  out_ += '"';
}

void Writer::begin(char open) {
  out_ += open;
  ++depth_;
  first_ = true;
}

void Writer::end(char close) {
  --depth_;
  if (!first_ && indented_) newline();
  out_ += close;
  first_ = false;
}

void Writer::separate() {
  if (!first_) out_ += ',';
  if (indented_) newline();
  first_ = false;
}

void Writer::newline() {
  out_ += '\n';
  out_.append(2 * depth_, ' ');
}

void Writer::fail(std::string message) {
  if (!error_) error_ = base::Error(std::move(message));
}

}  // namespace kavrilo::json
