#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/time.h"

namespace kavrilo::platform {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// Where the time of one exchange went, from the transfer library's own timers.
// A phase that did not happen is zero (no TLS on plain HTTP, no DNS for an IP
// literal or a reused connection).
struct HttpTimings {
  base::Duration dnsLookup{};         // name resolution
  base::Duration tcpConnection{};     // connect, after resolution
  base::Duration tlsHandshake{};      // TLS, after connect
  base::Duration serverProcessing{};  // connect done until the first response byte
  base::Duration contentTransfer{};   // first byte until the end of the body
  base::Duration total{};
};

struct HttpResponse {
  int statusCode = 0;   // 0 when no answer arrived
  HttpHeaders headers;  // of the final response, in arrival order, names as sent
  std::string body;     // empty when the request streamed its body to onBodyChunk
  HttpTimings timings;

  // The first header with this name (case-insensitive), if any.
  std::optional<std::string> header(std::string_view name) const;
};

struct HttpRequest {
  std::string method = "GET";  // GET, HEAD or POST
  std::string url;
  HttpHeaders headers;

  // Request body: either in memory, or pulled from bodySource, which fills up
  // to `capacity` bytes and returns how many it wrote (0 ends the body). A
  // pulled body goes out chunked. bodySource runs on the calling thread and may
  // block; the time-out is only noticed between its calls.
  std::string body;
  std::function<std::size_t(char* buffer, std::size_t capacity)> bodySource;

  // When set, the response body is handed over chunk by chunk (on the calling
  // thread) instead of being collected; returning false aborts the transfer and
  // the request then fails.
  std::function<bool(std::string_view chunk)> onBodyChunk;

  // Overrides the client's overall time-out for this request when set.
  std::optional<base::Duration> timeout;
};

enum class RedirectPolicy {
  kFollow,      // follow up to maxRedirects hops
  kDoNotFollow  // hand back the 3xx answer itself
};

struct HttpClientOptions {
  base::Duration timeout{};  // overall limit per request, body included; 0 = none
  RedirectPolicy redirects = RedirectPolicy::kFollow;
  int maxRedirects = 10;
  bool keepAlive = true;  // false: a fresh connection per request, closed after it
  bool useProxy = true;   // false: never a proxy, whatever the environment says
};

class CurlHandlePool;

// One HTTP(S) client with its own settings, shared by every HTTP user of the
// system. TLS peers are verified against the system's CA store, or against
// SSL_CERT_FILE / SSL_CERT_DIR when those are set. Safe to use from several
// threads at once; each Do call is one independent exchange. With keep-alive
// on, connections left open by one exchange may carry later ones (copies of a
// client share them); with it off, nothing outlives a Do call.
class HttpClient {
 public:
  explicit HttpClient(HttpClientOptions options = {});

  // Performs the exchange. Any HTTP answer, whatever its status, is a success;
  // failures before an answer (or an aborted body) are errors whose text names
  // the method and URL and then the cause, such as
  //   Get "http://127.0.0.1:9/x": Failed to connect to 127.0.0.1 port 9 ...
  // A time-out's cause contains "Client.Timeout exceeded". A failed exchange
  // still returns what arrived before the failure (status, headers, part of
  // the body, timings), so a caller can tell a broken body from no answer.
  // Exceptions thrown by the request's callbacks propagate after clean-up.
  base::Outcome<HttpResponse> Do(const HttpRequest& request) const;

  const HttpClientOptions& options() const { return options_; }

 private:
  HttpClientOptions options_;
  std::shared_ptr<CurlHandlePool> pool_;  // null when keep-alive is off
};

// Initialises the transfer library. Call it at process start, before other
// threads run; later calls (Do makes one too) do nothing.
void InitHttp();

}  // namespace kavrilo::platform
