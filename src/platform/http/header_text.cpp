/*
 * Stateless text helpers for request headers and error messages. HasHeader finds names through
 * EqualFold, and InvalidHeaderField is meant to run over the caller's list before a request is
 * built from it.
 */
#include "platform/http/header_text.h"

#include <algorithm>
#include <cctype>

#include "base/gofmt.h"

namespace kavrilo::platform {

bool EqualFold(std::string_view a, std::string_view b) {
  // The four-iterator form compares lengths too, so "Accept" does not match "Accept-Encoding".
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

bool HasHeader(const HttpHeaders& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const auto& h) { return EqualFold(h.first, name); });
}

std::string InvalidHeaderField(const HttpHeaders& headers) {
  const auto breaksLine = [](std::string_view text) {
    // The explicit length 3 keeps the NUL in the set; a view of the bare literal would end before
    // it.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
  };
  for (const auto& [name, value] : headers) {
    if (breaksLine(name)) return "invalid header field name " + base::gofmt::sprintf("%q", name);
    if (breaksLine(value)) {
      return "invalid header field value for " + base::gofmt::sprintf("%q", name);
    }
  }
  return {};
}

std::string MethodLabel(std::string_view method) {
  std::string label(method);
  // Starting at 1 keeps the first letter's case and leaves an empty method alone.
  for (std::size_t i = 1; i < label.size(); ++i) {
    label[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(label[i])));
  }
  return label;
}

}  // namespace kavrilo::platform
