#pragma once

#include <chrono>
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

  // Set when an answer arrived but its body did not come whole: the body
  // limit, the deadline, a broken connection or a bad encoding ended it. The
  // body (or the chunks handed over) is then only a prefix. The text names
  // the method and URL like a request error; a deadline's contains
  // "Client.Timeout exceeded".
  base::Error bodyError;

  // The first header with this name (case-insensitive), if any.
  std::optional<std::string> header(std::string_view name) const;
};

// What a body reader wants after a chunk.
enum class BodyReading {
  kContinue,  // more, please
  kEnough     // the reader has what it needs: the transfer ends, successfully
};

using SteadyTime = std::chrono::steady_clock::time_point;

// One exchange. Every body that comes from outside should be read with a
// limit: either maxBodyBytes, or a reader that keeps only what it needs.
// How common uses map onto it:
//   small answer read whole      default collection, maxBodyBytes set
//   status only                  onHeaders returns kEnough
//   timed GET, body discarded    onBodyChunk returns kContinue; phase times in
//                                HttpResponse::timings
//   body searched for a text     onBodyChunk keeps the last (text length - 1)
//                                bytes between chunks, kEnough once found
//   download counted, dropped    onBodyChunk adds up chunk sizes
//   streamed upload              bodySource
struct HttpRequest {
  std::string method = "GET";  // GET, HEAD or POST
  std::string url;
  HttpHeaders headers;

  // Request body: either in memory, or pulled from bodySource, which fills up
  // to `capacity` bytes and returns how many it wrote (0 ends the body). A
  // pulled body goes out chunked. bodySource runs on the calling thread and may
  // block; the deadline is checked before each call, not during one.
  std::string body;
  std::function<std::size_t(char* buffer, std::size_t capacity)> bodySource;

  // Called on the calling thread once the final answer's status and headers
  // are in (redirects followed, interim 1xx answers skipped), before any body
  // byte is read. kEnough ends the exchange there, without an error, however
  // slowly the body would have come: for callers that need only the status
  // (a reachability check, a latency probe) or that do not read the body of
  // some answers (a non-200 status).
  std::function<BodyReading(const HttpResponse& head)> onHeaders;

  // What happens to the response body: by default it is collected in
  // HttpResponse::body. With onBodyChunk set it is handed over chunk by chunk
  // (on the calling thread, already decompressed) and not kept; kEnough ends
  // the transfer without an error, for readers that stop early (a text found,
  // enough bytes counted).
  std::function<BodyReading(std::string_view chunk)> onBodyChunk;

  // The most body bytes, after decompression, the caller accepts, collected or
  // handed over; 0 means no limit. A longer body ends at the limit with a
  // bodyError, so an endless or compressed-bomb body costs no more than this.
  std::size_t maxBodyBytes = 0;

  // Time limits. The exchange ends at the earlier of `deadline` and `timeout`
  // from the start of Do (the client's time-out when `timeout` is unset);
  // neither set means no limit. The limit covers connecting, waiting for the
  // answer and reading the body, and is also checked as each decompressed
  // chunk arrives, so a body that inflates without end stops at it.
  std::optional<base::Duration> timeout;
  std::optional<SteadyTime> deadline;

  // Asked on the calling thread while the exchange runs (as data moves, and
  // about once a second while it waits); true gives the exchange up at once
  // with an error, for a caller whose work has ended before the deadline.
  std::function<bool()> abandon;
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

  // Performs the exchange. What arrived decides how it ends:
  //  - no answer (connection, TLS, time-out or too many redirects before the
  //    final status line): `error` is set and statusCode is 0. The text names
  //    the method and URL (without a user name and password) and then the
  //    cause, such as
  //      Get "http://127.0.0.1:9/x": Failed to connect to 127.0.0.1 port 9 ...
  //    and a time-out's cause contains "Client.Timeout exceeded";
  //  - an answer, whatever its status: no `error`; statusCode and headers are
  //    set, and response.bodyError says whether the body came whole.
  // So `if (err)` means "nobody answered", and a 503 with a broken body is
  // still a 503. Timings are filled in every case. Exceptions thrown by the
  // request's callbacks propagate after clean-up.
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
