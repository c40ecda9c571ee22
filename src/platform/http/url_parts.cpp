#include "platform/http/url_parts.h"

#include <curl/curl.h>

#include "base/gofmt.h"
#include "base/url_userinfo.h"
#include "platform/http/curl_handles.h"

namespace kavrilo::platform {
namespace {

// One part of a parsed URL; empty when the URL has none.
std::string part(CURLU* url, CURLUPart which) {
  char* text = nullptr;
  if (curl_url_get(url, which, &text, 0) != CURLUE_OK || text == nullptr) return {};
  std::string out(text);
  curl_free(text);
  return out;
}

}  // namespace

base::Outcome<URLParts> ParseURL(std::string_view text) {
  const UrlHandle url = NewUrlHandle();
  const auto failure = [&](std::string_view why) {
    return base::Error(base::gofmt::sprintf("parse %q: %s", base::WithoutUserinfo(text), why));
  };
  if (!url) return {{}, failure("out of memory")};
  const std::string copy(text);
  if (const CURLUcode rc =
          curl_url_set(url.get(), CURLUPART_URL, copy.c_str(), CURLU_NON_SUPPORT_SCHEME);
      rc != CURLUE_OK) {
    return {{}, failure(curl_url_strerror(rc))};
  }
  URLParts parts{.scheme = part(url.get(), CURLUPART_SCHEME),
                 .host = part(url.get(), CURLUPART_HOST)};
  if (const std::string port = part(url.get(), CURLUPART_PORT); !port.empty()) {
    parts.host += ":" + port;
  }
  return {std::move(parts), {}};
}

}  // namespace kavrilo::platform
