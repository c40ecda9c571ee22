#pragma once

#include <functional>
#include <string_view>

#include "base/gofmt.h"

namespace kavrilo::base {

// Writes "YYYY/MM/DD hh:mm:ss " (local time) plus the message and a newline to
// the log sink, which is standard error unless a test installed another; a
// message that already ends with a newline does not get a second one. Safe
// from any thread: each line goes out in one piece, never interleaved.
void LogLine(std::string_view message);

template <class... Args>
void Logf(std::string_view format, const Args&... args) {
  LogLine(gofmt::sprintf(format, args...));
}

// Replaces where whole log lines (prefix included, newline excluded) go, for
// tests; returns the previous sink. An empty function restores standard error.
// The sink is called under the logging lock, so it must not log itself; once
// SetLogSink returns, the previous sink is no longer being called.
using LogSink = std::function<void(std::string_view line)>;
LogSink SetLogSink(LogSink sink);

}  // namespace kavrilo::base
