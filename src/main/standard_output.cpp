/*
 * Passes text on to the platform's standard output under one mutex and remembers the first write
 * that did not go through, which Closed and Failure then report.
 */
#include "main/standard_output.h"

#include "platform/core/standard_streams.h"
#include "platform/errno_text.h"

namespace kavrilo::app {

void StandardOutput::Write(std::string_view text) {
  const std::lock_guard lock(mutex_);
  // Both end states are final: later text is dropped without another attempt.
  if (closed_ || !failure_.empty()) return;
  int err = 0;
  switch (platform::WriteStandardOutput(text, &err)) {
    case platform::OutputState::kWritten:
      break;
    case platform::OutputState::kClosed:
      closed_ = true;
      break;
    case platform::OutputState::kFailed:
      failure_ = platform::ErrnoText(err);
      break;
  }
}

bool StandardOutput::Closed() const {
  const std::lock_guard lock(mutex_);
  return closed_;
}

std::string StandardOutput::Failure() const {
  const std::lock_guard lock(mutex_);
  return failure_;
}

}  // namespace kavrilo::app
