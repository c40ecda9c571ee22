/*
 * Supplies an outcome's message text and joins two failures, with success as the neutral element.
 */
#include "base/error.h"

namespace kavrilo::base {

const std::string& Error::message() const {
  // Static, because the returned reference must outlive the call.
  static const std::string kEmpty;
  return message_ ? *message_ : kEmpty;
}

Error join(const Error& earlier, const Error& next) {
  if (!earlier) return next;
  if (!next) return earlier;
  return Error(earlier.message() + "; " + next.message());
}

}  // namespace kavrilo::base
