#include "nethealth/number_text.h"

#include <charconv>

namespace kavrilo::nethealth {

int64_t integerOrZero(std::string_view text) {
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() ? value : 0;
}

double realOrZero(std::string_view text) {
  double value = 0;
  const auto [end, ec] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  return ec == std::errc() && end == text.data() + text.size() ? value : 0;
}

base::Duration millisecondsText(std::string_view text) {
  return base::Duration(static_cast<int64_t>(realOrZero(text) * 1e6));
}

}  // namespace kavrilo::nethealth
