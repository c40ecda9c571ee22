#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <string>

#include "base/error.h"
#include "base/time.h"
#include "platform/http/curl_base_options.h"
#include "platform/http/curl_handles.h"

namespace kavrilo::platform::speedtest {

using Clock = std::chrono::steady_clock;

// Settings every request of the facility shares: the system's base options
// (failure texts into `errors`), its User-Agent, redirects followed and 4xx
// and 5xx answers taken as failures.
void PrepareRequest(CURL* handle, const std::string& userAgent, CurlErrorBuffer& errors);

// Bounds the whole transfer (connect included) to end by `deadline`; a
// deadline already past leaves it one millisecond.
void SetDeadline(CURL* handle, Clock::time_point deadline);

// Why a transfer failed, from its result code and error text.
std::string TransferCause(CURLcode code, const CurlErrorBuffer& errors);

// GETs a small document: the answer must be 2xx and at most `limit` bytes.
// Errors read like `Get "URL": cause`.
base::Outcome<std::string> FetchText(const std::string& url, const std::string& userAgent,
                                     base::Duration timeout, std::size_t limit);

// A fresh query value, so no cache between us and a server answers for it.
std::string CacheBuster();

}  // namespace kavrilo::platform::speedtest
