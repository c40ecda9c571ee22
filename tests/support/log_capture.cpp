/*
 * Replaces the log sink with one that stores lines under a mutex, and restores the previous sink
 * on destruction. Nested captures must therefore end in reverse order.
 */
#include "support/log_capture.h"

namespace kavrilo::testing {

namespace {
// "YYYY/MM/DD hh:mm:ss "
constexpr std::size_t kPrefixLength = 20;
}  // namespace

LogCapture::LogCapture() {
  previous_ = base::SetLogSink([this](std::string_view line) {
    std::lock_guard lock(mu_);
    // A line under 20 bytes is kept whole, because substr throws when it starts past the end.
    lines_.emplace_back(line.size() >= kPrefixLength ? line.substr(kPrefixLength) : line);
  });
}

LogCapture::~LogCapture() { base::SetLogSink(previous_); }

std::vector<std::string> LogCapture::lines() const {
  std::lock_guard lock(mu_);
  return lines_;
}

bool LogCapture::contains(const std::string& text) const {
  std::lock_guard lock(mu_);
  for (const auto& line : lines_) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

}  // namespace kavrilo::testing
