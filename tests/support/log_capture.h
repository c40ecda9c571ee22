#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "base/log.h"

namespace kavrilo::testing {

// Collects log lines (without their date prefix) while in scope.
class LogCapture {
 public:
  LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  ~LogCapture();

  std::vector<std::string> lines() const;
  // True when some line's message contains `text`.
  bool contains(const std::string& text) const;

 private:
  mutable std::mutex mu_;
  std::vector<std::string> lines_;
  base::LogSink previous_;
};

}  // namespace kavrilo::testing
