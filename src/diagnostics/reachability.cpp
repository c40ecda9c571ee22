/*
 * Decides whether a URL answers HTTP at all, stopping at the headers whatever the status.
 */
#include "diagnostics/reachability.h"

#include <chrono>

#include "platform/http/http_client.h"

namespace kavrilo::diagnostics {

bool QuickReachabilityCheck(const std::string& url) {
  return reachabilityCheckWithin(url, std::chrono::seconds(3));
}

bool reachabilityCheckWithin(const std::string& url, base::Duration timeout) {
  const platform::HttpClient client({.timeout = timeout});
  // The status line is the whole answer this check needs.
  const auto answered = [&](const char* method) {
    platform::HttpRequest request{.method = method, .url = url};
    request.onHeaders = [](const platform::HttpResponse&) {
      return platform::BodyReading::kEnough;
    };
    return !client.Do(request).error;
  };
  // GET is sent only when HEAD failed. Each request has the full time-out, so two silent ones take
  // about 6 s at the default.
  return answered("HEAD") || answered("GET");
}

}  // namespace kavrilo::diagnostics
