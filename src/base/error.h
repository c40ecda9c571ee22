#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kavrilo::base {

// The outcome of an operation that can fail. A default-constructed Error means
// success; a failed one carries its message (which may itself be empty).
class Error {
 public:
  Error() = default;
  explicit Error(std::string message) : message_(std::move(message)) {}

  // True when this is a failure.
  explicit operator bool() const { return message_.has_value(); }
  bool failed() const { return message_.has_value(); }

  // The failure's text; empty on success.
  const std::string& message() const;

  friend bool operator==(const Error&, const Error&) = default;

 private:
  std::optional<std::string> message_;
};

// Joins a failure to an earlier one as "earlier; next", the way an operation
// that goes on after several failures reports them all. Either may be success.
Error join(const Error& earlier, const Error& next);

// A result together with the error of the operation that produced it. A failed
// operation still returns whatever it filled, so callers read both:
//   auto [hops, err] = RunTraceroute(target);
template <class T>
struct Outcome {
  T value{};
  Error error;
};

}  // namespace kavrilo::base
