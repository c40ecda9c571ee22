/*
 * Applies the shared options to a curl handle and converts failures and durations into the forms
 * that callers and libcurl take.
 */
#include "platform/http/curl_base_options.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace kavrilo::platform {

std::string CurlErrorBuffer::Cause(CURLcode code) const {
  return text[0] != '\0' ? text : curl_easy_strerror(code);
}

void ApplyBaseOptions(CURL* handle, CurlErrorBuffer& errors) {
  // Cause takes an empty text to mean that libcurl wrote none, so an earlier failure must not
  // linger.
  errors.text[0] = '\0';
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errors.text);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // A variable set to an empty string counts as unset.
  if (const char* file = std::getenv("SSL_CERT_FILE"); file != nullptr && *file != '\0') {
    curl_easy_setopt(handle, CURLOPT_CAINFO, file);
  }
  if (const char* dir = std::getenv("SSL_CERT_DIR"); dir != nullptr && *dir != '\0') {
    curl_easy_setopt(handle, CURLOPT_CAPATH, dir);
  }
}

long TimeoutMillis(base::Duration limit) {
  // 1 ms + 1 ns becomes 2; a spent limit of -5 ms is raised to 1.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(limit).count();
  return static_cast<long>(std::max<std::chrono::milliseconds::rep>(ms, 1));
}

}  // namespace kavrilo::platform
