#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace kavrilo::platform {

// Collects a response body up to a size limit. Give callback() to
// HttpRequest::onBodyChunk; a body longer than the limit aborts the exchange
// (Do then fails) and exceeded() tells that apart from a network failure.
class BodyLimit {
 public:
  explicit BodyLimit(std::size_t maxBytes) : maxBytes_(maxBytes) {}

  // The chunk handler; the object must outlive the exchange.
  std::function<bool(std::string_view chunk)> callback();

  bool exceeded() const { return exceeded_; }
  const std::string& body() const { return body_; }
  // "a resposta excede o limite de N bytes"
  base::Error error() const;

 private:
  std::size_t maxBytes_;
  std::string body_;
  bool exceeded_ = false;
};

}  // namespace kavrilo::platform
