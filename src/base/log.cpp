#include "base/log.h"

#include <mutex>
#include <string>

#include "base/log_time.h"
#include "platform/core/standard_error.h"

namespace kavrilo::base {

namespace {

struct LogState {
  std::mutex mu;
  LogSink sink;
};

// Never destroyed: threads still running while the process exits may log.
LogState& state() {
  static auto* s = new LogState;
  return *s;
}

}  // namespace

void LogLine(std::string_view message) {
  // A message that already ends its line does not get a second newline.
  if (!message.empty() && message.back() == '\n') message.remove_suffix(1);
  std::string line = FormatLogTime(Now());
  line += ' ';
  line += TerminalSafe(message);

  LogState& s = state();
  std::lock_guard lock(s.mu);
  if (s.sink) {
    s.sink(line);
    return;
  }
  line.push_back('\n');
  platform::WriteStandardError(line);
}

LogSink SetLogSink(LogSink sink) {
  LogState& s = state();
  std::lock_guard lock(s.mu);
  std::swap(s.sink, sink);
  return sink;
}

}  // namespace kavrilo::base
