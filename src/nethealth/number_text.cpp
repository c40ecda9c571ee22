/*
 * Converts number fields cut from command output, all or nothing: leftover characters make the
 * whole text unreadable, and the result is then 0 rather than an error.
 */
#include "nethealth/number_text.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace kavrilo::nethealth {

int64_t integerOrZero(std::string_view text) {
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars accepts a readable prefix, so "12abc" yields 12 without an error and only the end
  // position reveals the rest.
  return ec == std::errc() && end == text.data() + text.size() ? value : 0;
}

double realOrZero(std::string_view text) {
  double value = 0;
  // The fixed format takes no exponent: "1e3" stops at the "e" and gives 0.
  const auto [end, ec] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  return ec == std::errc() && end == text.data() + text.size() ? value : 0;
}

base::Duration millisecondsText(std::string_view text) {
  // Shifting the decimal point in the text rather than multiplying a double:
  // 1.001 ms is 1,001,000 ns, where 1.001 * 1e6 in floating point cuts to
  // 1,000,999.
  constexpr int64_t kNanosPerMilli = 1'000'000;
  const auto allDigits = [](std::string_view digits) {
    return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  const std::size_t dot = text.find('.');
  const std::string_view whole = text.substr(0, dot);
  const std::string_view fraction =
      dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  // A second dot lands in the fraction and is refused here, as are signs, so the result cannot be
  // negative. ".007" passes, "." does not.
  if ((whole.empty() && fraction.empty()) || !allDigits(whole) || !allDigits(fraction)) return {};

  int64_t millis = 0;
  // from_chars fails on empty text, so ".007" has to skip it and keep 0.
  if (!whole.empty()) {
    const auto [end, ec] = std::from_chars(whole.data(), whole.data() + whole.size(), millis);
    if (ec != std::errc() || end != whole.data() + whole.size()) return {};
  }
  int64_t nanos = 0;
  // Six places are whole nanoseconds: "0.0005" pads to 000500, giving 500, and later digits are
  // ignored.
  for (std::size_t i = 0; i < 6; ++i) {
    nanos = nanos * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
  }
  // Beyond what a duration holds: as good as unreadable.
  if (millis > (std::numeric_limits<int64_t>::max() - nanos) / kNanosPerMilli) return {};
  return base::Duration(millis * kNanosPerMilli + nanos);
}

}  // namespace kavrilo::nethealth
