#pragma once

#include <curl/curl.h>

#include <string>

#include "base/time.h"

namespace kavrilo::platform {

// Where libcurl writes why a transfer failed.
struct CurlErrorBuffer {
  char text[CURL_ERROR_SIZE] = "";

  // libcurl's own text for the failure, or the result code's general one
  // when it wrote none.
  std::string Cause(CURLcode code) const;
};

// Sets what every transfer of the system shares: HTTP and HTTPS only, also
// after a redirect; no signals, as transfers run on many threads; TLS peers
// checked against SSL_CERT_FILE / SSL_CERT_DIR when those are set (the
// system's store otherwise), so every HTTPS user honours the same trust
// store; failure texts into `errors`, which it clears and which must outlive
// the handle's transfers. Redirects, buffer sizes, connection reuse, the
// User-Agent and time limits differ between callers and are theirs to set.
void ApplyBaseOptions(CURL* handle, CurlErrorBuffer& errors);

// The CURLOPT_TIMEOUT_MS value for a transfer that may last `limit`: rounded
// up, so the transfer never ends before it, and at least 1, as 0 would mean
// no limit at all.
long TimeoutMillis(base::Duration limit);

}  // namespace kavrilo::platform
