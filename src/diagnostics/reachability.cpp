#include "diagnostics/reachability.h"

#include <chrono>

#include "platform/http/http_client.h"

namespace kavrilo::diagnostics {

bool QuickReachabilityCheck(const std::string& url) {
  const platform::HttpClient client({.timeout = std::chrono::seconds(3)});
  if (!client.Do({.method = "HEAD", .url = url}).error) return true;
  return !client.Do({.method = "GET", .url = url}).error;
}

}  // namespace kavrilo::diagnostics
