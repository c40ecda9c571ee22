#include "base/url_userinfo.h"

#include <algorithm>

namespace kavrilo::base {

std::string WithoutUserinfo(std::string_view url) {
  const std::size_t slashes = url.find("//");
  if (slashes == std::string_view::npos) return std::string(url);
  const std::size_t authority = slashes + 2;
  const std::size_t end = std::min(url.find_first_of("/?#", authority), url.size());
  const std::size_t at = url.substr(authority, end - authority).rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  std::string shown(url.substr(0, authority));
  shown += url.substr(authority + at + 1);
  return shown;
}

}  // namespace kavrilo::base
