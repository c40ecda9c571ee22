#include "base/log.h"

#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>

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

std::string prefix(std::chrono::system_clock::time_point now) {
  const time_t seconds = std::chrono::system_clock::to_time_t(now);
  struct tm local {};
  localtime_r(&seconds, &local);
  char buf[80];  // the year could in principle need more than four digits
  std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d ", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return buf;
}

void writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // nowhere left to report a failing standard error
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

void LogLine(std::string_view message) {
  // A message that already ends its line does not get a second newline.
  if (!message.empty() && message.back() == '\n') message.remove_suffix(1);
  std::string line = prefix(std::chrono::system_clock::now());
  line += TerminalSafe(message);

  LogState& s = state();
  std::lock_guard lock(s.mu);
  if (s.sink) {
    s.sink(line);
    return;
  }
  line.push_back('\n');
  writeAll(STDERR_FILENO, line);
}

LogSink SetLogSink(LogSink sink) {
  LogState& s = state();
  std::lock_guard lock(s.mu);
  std::swap(s.sink, sink);
  return sink;
}

}  // namespace kavrilo::base
