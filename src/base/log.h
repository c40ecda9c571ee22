#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/error.h"
#include "base/gofmt.h"
#include "base/terminal_text.h"

namespace kavrilo::base {

// Writes "YYYY/MM/DD hh:mm:ss " (local time) plus the message and a newline to
// the log sink, which is standard error unless a test installed another; a
// message that already ends with a newline does not get a second one. The
// message is made terminal-safe on one line (TerminalSafe), so no text in it
// can move the cursor, retitle the terminal or start a forged line. Safe from
// any thread: each line goes out in one piece, never interleaved.
void LogLine(std::string_view message);

namespace internal {

// A log line's arguments carry what servers, commands and files said: each
// text and error message among them is cut to a log excerpt (LogExcerpt).
// Numbers, durations and the like pass unchanged.
template <class T>
decltype(auto) logArgument(const T& value) {
  if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return LogExcerpt(std::string_view(value));
  } else if constexpr (std::is_same_v<T, Error>) {
    return value ? Error(LogExcerpt(value.message())) : Error();
  } else {
    return (value);
  }
}

}  // namespace internal

// LogLine of a gofmt::sprintf text whose text and error arguments are cut to
// kLogExcerptCodePoints code points each. The format itself is never cut.
template <class... Args>
void Logf(std::string_view format, const Args&... args) {
  LogLine(gofmt::sprintf(format, internal::logArgument(args)...));
}

// Replaces where whole log lines (prefix included, newline excluded) go, for
// tests; returns the previous sink. An empty function restores standard error.
// The sink is called under the logging lock, so it must not log itself; once
// SetLogSink returns, the previous sink is no longer being called.
using LogSink = std::function<void(std::string_view line)>;
LogSink SetLogSink(LogSink sink);

}  // namespace kavrilo::base
