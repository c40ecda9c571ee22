/*
 * Turns timings and long texts into the short strings the report sections print.
 */
#include "presenter/layout.h"

#include "base/utf8.h"

namespace kavrilo::presenter {

std::string formatStepTime(const StepTimings& timings, std::string_view step) {
  if (!timings) return {};
  const auto it = timings->find(std::string(step));
  if (it == timings->end()) return {};
  return base::gofmt::sprintf("(Executado em %.2fs)", static_cast<double>(it->second) / 1000);
}

bool hasTiming(const StepTimings& timings, std::string_view step) {
  if (!timings) return false;
  const auto it = timings->find(std::string(step));
  // A recorded 0 counts as no timing here, although formatStepTime prints it as 0.00s.
  return it != timings->end() && it->second != 0;
}

std::string cutText(std::string_view text, std::size_t limit, std::size_t keep) {
  if (text.size() <= limit) return std::string(text);
  std::size_t end = 0;
  while (end < text.size()) {
    const std::size_t next = end + base::DecodeRune(text.substr(end)).width;
    // With keep 42, a two-byte character starting at byte 41 would end at 43, so the cut stays at
    // 41.
    if (next > keep) break;
    end = next;
  }
  std::string out(text.substr(0, end));
  out += "...";
  return out;
}

}  // namespace kavrilo::presenter
