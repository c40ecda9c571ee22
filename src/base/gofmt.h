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
  using Value = std::variant<std::string_view, int64_t, uint64_t, double, bool,
                             std::chrono::nanoseconds, const Error*>;

  FormatArg(std::string_view v) : value_(v) {}
  FormatArg(const std::string& v) : value_(std::string_view(v)) {}
  FormatArg(const char* v) : value_(std::string_view(v)) {}
  FormatArg(bool v) : value_(v) {}
  FormatArg(float v) : value_(static_cast<double>(v)) {}
  FormatArg(double v) : value_(v) {}
  template <class I>
    requires(std::is_integral_v<I> && !std::is_same_v<I, bool>)
  FormatArg(I v) {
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

// Formats with Go's verbs so that message templates can be written exactly as
// the system prints them: %s %d %v %q %w %x %X %f %.Nf %N.Nf %-Ns %Ns %Nd %%,
// with widths counted in code points. %v of a duration is Go's duration text,
// %v/%w of an Error its message. A verb that does not fit its argument prints
// Go's "%!verb(type=value)" marker; missing arguments print "%!verb(MISSING)".
std::string vsprintf(std::string_view format, const std::vector<FormatArg>& args);

template <class... Args>
std::string sprintf(std::string_view format, const Args&... args) {
  return vsprintf(format, {FormatArg(args)...});
}

// Go's time.Duration.String(): 0s, 850ns, 850µs, 12.5ms, 1.5s, 2m3s, 1h0m0s.
std::string DurationText(std::chrono::nanoseconds d);

}  // namespace gofmt

// Error("prefix: " + cause) from a format with one %w and other verbs.
template <class... Args>
Error wrapf(std::string_view format, const Args&... args) {
  return Error(gofmt::sprintf(format, args...));
}

}  // namespace kavrilo::base
