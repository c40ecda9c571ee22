#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/time.h"
#include "platform/http/http_client.h"

namespace kavrilo::platform {

// What a body source returns to fail the request instead of ending its body.
inline constexpr std::size_t kBodyFailed = std::numeric_limits<std::size_t>::max();

// The connection of an upload under way, watched from another thread. Bytes
// handed to the socket are not yet the peer's: on a slow uplink the send
// buffers alone hold seconds of data, so an upload's figure is taken from
// what the peer's TCP has acknowledged.
class UploadWatch {
 public:
  struct Acknowledgement {
    std::uint64_t bytes = 0;  // since the connection opened
    int connection = 0;       // which connection of the exchange: 1, 2, ...
  };

  // Bytes of the exchange (request head, chunk framing and body) that the
  // peer's TCP has acknowledged so far on its open connection; empty when no
  // connection of the exchange is open or the platform cannot tell. A retry
  // opens a new connection, whose count starts again. Any thread.
  std::optional<Acknowledgement> Acknowledged() const;

  // For the transfer: its connection's socket opened or is closing.
  void Attach(int socket);
  void Detach(int socket);

 private:
  mutable std::mutex mu_;
  int socket_ = -1;
  int connections_ = 0;
};

// One exchange of a measurement. Unlike HttpRequest, the response body is
// counted and dropped unless the caller asks to keep a bounded part of it, so
// a long download costs no memory.
struct BulkRequest {
  std::string method = "GET";  // GET or POST
  std::string url;
  HttpHeaders headers;

  // Absolute end of the exchange, enforced by the transfer itself (also while
  // waiting for a peer that sends or reads nothing).
  std::optional<SteadyTime> deadline;

  // A pulled request body, sent chunked: fills up to `capacity` bytes and
  // returns how many, 0 to end the body, kBodyFailed to fail the request. Runs
  // on the calling thread and may block briefly.
  std::function<std::size_t(char* buffer, std::size_t capacity)> bodySource;

  // Keeps up to this many bytes of the final answer's body in
  // BulkResponse::body; a longer body is abandoned at the limit. 0 keeps
  // nothing.
  std::size_t keepBodyLimit = 0;

  // With a body source: where the exchange's connection can be watched (the
  // caller owns it, and it must outlive Do). The exchange then runs on a
  // connection of its own, closed at its end.
  UploadWatch* watch = nullptr;

  // Told the final answer's body bytes received so far, after each piece,
  // on the calling thread; must be quick. May be empty.
  std::function<void(std::uint64_t received)> onBodyProgress;
};

struct BulkResponse {
  int statusCode = 0;           // of the final answer
  std::uint64_t bodyBytes = 0;  // body bytes of the final answer received
  std::string body;             // with keepBodyLimit only
  // Why the body broke off after the headers (deadline, reset, over the
  // limit); success when it ended normally.
  base::Error bodyError;
  // When the exchange began, and when the final answer's first body bytes
  // arrived and how many: the time before is connecting, sending the request
  // and the server's think time, not transfer. bodyStarted is empty without
  // a body byte.
  SteadyTime started{};
  std::optional<SteadyTime> bodyStarted;
  std::uint64_t firstBodyBytes = 0;
};

class CurlHandlePool;

// A client for throughput measurements: large transfer buffers, connections
// kept for the next exchange, redirects followed, no Expect: 100-continue.
// TLS peers are verified like HttpClient's. Safe from several threads.
class BulkClient {
 public:
  // `timeout` limits each exchange (0 = none); a request's deadline may end it
  // sooner.
  explicit BulkClient(base::Duration timeout = {});

  // Fails (error naming method and URL without its user name and password,
  // then the cause) only when no final
  // answer arrived; the response then holds nothing. A deadline's cause is
  // "request deadline exceeded", the client time-out's ends in
  // "(Client.Timeout exceeded)".
  base::Outcome<BulkResponse> Do(const BulkRequest& request) const;

 private:
  base::Duration timeout_;
  std::shared_ptr<CurlHandlePool> pool_;
};

}  // namespace kavrilo::platform
