#include <cstdint>

#include "base/gofmt.h"

namespace kavrilo::base::gofmt {

std::string DurationText(std::chrono::nanoseconds d) {
  // Written backwards from the end of the buffer. The longest text is
  // "-2562047h47m16.854775808s".
  char buf[32];
  std::size_t w = sizeof buf;
  auto put = [&](char c) { buf[--w] = c; };
  auto putInt = [&](uint64_t v) {
    do {
      put(static_cast<char>('0' + v % 10));
      v /= 10;
    } while (v != 0);
  };
  // Writes the last `prec` digits of v as a fraction without trailing zeros
  // (and without the point when nothing is left) and returns the rest.
  auto putFraction = [&](uint64_t v, int prec) {
    bool print = false;
    for (int i = 0; i < prec; ++i) {
      const auto digit = static_cast<char>(v % 10);
      print = print || digit != 0;
      if (print) put(static_cast<char>('0' + digit));
      v /= 10;
    }
    if (print) put('.');
    return v;
  };

  const bool negative = d.count() < 0;
  uint64_t u = static_cast<uint64_t>(d.count());
  if (negative) u = 0 - u;

  constexpr uint64_t kSecond = 1'000'000'000;
  put('s');
  if (u == 0) {
    put('0');
  } else if (u < kSecond) {
    // Below a second the unit shrinks to keep the integer part non-zero.
    int prec;
    if (u < 1'000) {
      prec = 0;
      put('n');
    } else if (u < 1'000'000) {
      prec = 3;
      put('\xB5');  // U+00B5 MICRO SIGN, written backwards
      put('\xC2');
    } else {
      prec = 6;
      put('m');
    }
    putInt(putFraction(u, prec));
  } else {
    u = putFraction(u, 9);
    putInt(u % 60);
    u /= 60;
    if (u > 0) {
      put('m');
      putInt(u % 60);
      u /= 60;
      // Hours are the largest unit: days vary in length.
      if (u > 0) {
        put('h');
        putInt(u);
      }
    }
  }
  if (negative) put('-');
  return std::string(buf + w, sizeof buf - w);
}

}  // namespace kavrilo::base::gofmt
