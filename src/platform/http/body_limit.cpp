/*
 * Appends chunks until one would pass the limit, then sets the flag and returns false.
 */
#include "platform/http/body_limit.h"

#include "base/gofmt.h"

namespace kavrilo::platform {

std::function<bool(std::string_view)> BodyLimit::callback() {
  return [this](std::string_view chunk) {
    // body_ never grows past maxBytes_, so the subtraction cannot wrap.
    if (chunk.size() > maxBytes_ - body_.size()) {
      exceeded_ = true;
      return false;
    }
    body_.append(chunk);
    return true;
  };
}

base::Error BodyLimit::error() const {
  return base::wrapf("a resposta excede o limite de %d bytes", maxBytes_);
}

}  // namespace kavrilo::platform
