#include "platform/http/request_url.h"

#include <curl/curl.h>

#include <string>

#include "base/gofmt.h"
#include "base/url_userinfo.h"
#include "platform/http/curl_handles.h"

namespace kavrilo::platform {

base::Error CheckRequestURL(std::string_view url) {
  const UrlHandle parsed = NewUrlHandle();
  if (!parsed) {
    return base::Error(base::gofmt::sprintf("parse %q: out of memory", base::WithoutUserinfo(url)));
  }
  // The text goes to the parser as a C string, so an embedded NUL would cut
  // it short unnoticed.
  const std::string text(url);
  CURLUcode rc =
      text.find('\0') != std::string::npos
          ? CURLUE_MALFORMED_INPUT
          : curl_url_set(parsed.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (rc == CURLUE_OK) {
    char* host = nullptr;
    rc = curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0);
    curl_free(host);
  }
  if (rc != CURLUE_OK) {
    return base::Error(
        base::gofmt::sprintf("parse %q: %s", base::WithoutUserinfo(url), curl_url_strerror(rc)));
  }
  return {};
}

}  // namespace kavrilo::platform
