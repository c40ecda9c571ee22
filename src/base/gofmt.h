#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "base/error.h"

namespace kavrilo::base {

// One argument of gofmt::sprintf, converted from the caller's value.
class FormatArg {
 public:
  // A float keeps its own type: its shortest text differs from the double's.
  using Value = std::variant<std::string_view, int64_t, uint64_t, float, double, bool,
                             std::chrono::nanoseconds, const Error*>;

  FormatArg(std::string_view v) : value_(v) {}
  FormatArg(const std::string& v) : value_(std::string_view(v)) {}
  FormatArg(const char* v) : value_(std::string_view(v)) {}
  FormatArg(bool v) : value_(v) {}
  FormatArg(float v) : value_(v) {}
  FormatArg(double v) : value_(v) {}
  template <class I>
  requires(std::is_integral_v<I> && !std::is_same_v<I, bool>) FormatArg(I v) {
    if constexpr (std::is_signed_v<I>) {
      value_ = static_cast<int64_t>(v);
    } else {
      value_ = static_cast<uint64_t>(v);
    }
  }
  template <class Rep, class Period>
  FormatArg(std::chrono::duration<Rep, Period> v)
      : value_(std::chrono::duration_cast<std::chrono::nanoseconds>(v)) {}
  FormatArg(const Error& v) : value_(&v) {}

  const Value& value() const { return value_; }

 private:
  Value value_;
};

namespace gofmt {

// Formats with Go's fmt verbs so that message templates can be written exactly
// as the system prints them. Verbs and the values they take:
//   %v  any value: text, decimal integer, true/false, shortest float (0.5,
//       1e+06, 1.5e-07), duration text (1.5s), error message ("<nil>" for a
//       successful Error)
//   %s  text, duration, error          %q  the same, as a quoted literal
//   %d  integer, duration (nanoseconds) %x %X  integer in hex; hex of the bytes
//   %f  float (6 decimals by default)  %t  true/false
//   %w  a failed Error's message        %%  a percent sign
// Flags '-' (align left), '0' (pad with zeros), '+' (always a sign) and ' ';
// a width and a precision (%8.2f, %-15s, %05d, %.3s). Widths count code
// points, not bytes. Anything that does not fit prints Go's markers:
// "%!d(float64=1.5)" for a verb the value does not take, "%!d(MISSING)" for a
// missing argument, "%!(EXTRA int=1, string=a)" for left-over ones,
// "%!(NOVERB)" for a trailing '%'. In markers integers are "int" or "uint" and
// failed Errors "error", whatever the C++ type.
std::string vsprintf(std::string_view format, const std::vector<FormatArg>& args);

template <class... Args>
std::string sprintf(std::string_view format, const Args&... args) {
  return vsprintf(format, {FormatArg(args)...});
}

// Go's time.Duration.String(): 0s, 850ns, 850µs, 12.5ms, 1.5s, 2m3s, 1h0m0s.
std::string DurationText(std::chrono::nanoseconds d);

}  // namespace gofmt

// An Error whose message is the formatted text, typically a context prefix and
// the cause: wrapf("falha ao executar netstat: %w", err).
template <class... Args>
Error wrapf(std::string_view format, const Args&... args) {
  return Error(gofmt::sprintf(format, args...));
}

}  // namespace kavrilo::base
