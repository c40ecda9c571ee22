#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <string>

#include "base/error.h"
#include "base/time.h"

namespace kavrilo::platform::speedtest {

using Clock = std::chrono::steady_clock;

// One libcurl transfer handle, closed with the object.
class EasyHandle {
 public:
  EasyHandle() : handle_(curl_easy_init()) {}
  EasyHandle(const EasyHandle&) = delete;
  EasyHandle& operator=(const EasyHandle&) = delete;
  ~EasyHandle() {
    if (handle_ != nullptr) curl_easy_cleanup(handle_);
  }
  CURL* get() const { return handle_; }

 private:
  CURL* handle_;
};

// Settings every request of the facility shares: its User-Agent, HTTP(S)
// only (also after redirects), no signals, the CA store from SSL_CERT_FILE /
// SSL_CERT_DIR when set, an error text buffer, and a deadline.
void PrepareRequest(CURL* handle, const std::string& userAgent, char* errorText);

// Bounds the whole transfer (connect included) to end by `deadline`; a
// deadline already past leaves it one millisecond.
void SetDeadline(CURL* handle, Clock::time_point deadline);

// Why a transfer failed, from its result code and error text.
std::string TransferCause(CURLcode code, const char* errorText);

// GETs a small document: the answer must be 2xx and at most `limit` bytes.
// Errors read like `Get "URL": cause`.
base::Outcome<std::string> FetchText(const std::string& url, const std::string& userAgent,
                                     base::Duration timeout, std::size_t limit);

// A fresh query value, so no cache between us and a server answers for it.
std::string CacheBuster();

}  // namespace kavrilo::platform::speedtest
