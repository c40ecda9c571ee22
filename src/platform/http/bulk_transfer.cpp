#include "platform/http/bulk_transfer.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <exception>

#include "base/gofmt.h"
#include "base/url_userinfo.h"
#include "platform/http/curl_base_options.h"
#include "platform/http/curl_handle_pool.h"
#include "platform/http/curl_handles.h"
#include "platform/http/header_text.h"
#include "platform/http/send_queue.h"

namespace kavrilo::platform {
namespace {

// Each receive call may hand over this much: fewer, larger callbacks keep the
// client's share of the processor small at loopback speeds.
constexpr long kReceiveBufferBytes = 1 << 20;
// Each pull of a streamed request body may take this much, and each pull goes
// out as one chunk: 128 KiB chunks keep the framing and the calls few.
constexpr long kUploadBufferBytes = 1 << 17;
constexpr std::size_t kMaxIdleHandles = 4;
constexpr long kMaxRedirects = 10;

bool isFollowedRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The status of a status line's remainder ("200 OK\r\n"); 0 when it does not
// start with a number that fits. libcurl's header buffer is not terminated,
// so the number is read within the line only.
int statusCode(std::string_view rest) {
  int code = 0;
  const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), code);
  return ec == std::errc() && end != rest.data() ? code : 0;
}

// State of one exchange, reached from libcurl's callbacks.
struct Transfer {
  explicit Transfer(const BulkRequest& r) : request(r) {}

  const BulkRequest& request;
  BulkResponse response;
  int currentStatus = 0;
  bool sawLocation = false;
  bool finalHeaders = false;  // the final answer's headers are complete
  bool bodyAbandoned = false;
  bool sourceFailed = false;
  std::exception_ptr callbackFailure;

  static size_t onHeader(char* data, size_t size, size_t count, void* self) {
    auto& t = *static_cast<Transfer*>(self);
    const std::size_t n = size * count;
    const std::string_view line(data, n);
    if (line.starts_with("HTTP/")) {
      const auto space = line.find(' ');
      t.currentStatus = space == std::string_view::npos ? 0 : statusCode(line.substr(space + 1));
      t.sawLocation = false;
    } else if (line.size() > 9 && EqualFold(line.substr(0, 9), "location:")) {
      t.sawLocation = true;
    } else if (line == "\r\n" || line == "\n") {
      // The end of one answer's headers: interim answers and redirects that
      // will be followed are not the final answer.
      const bool interim = t.currentStatus < 200;
      const bool followed = isFollowedRedirect(t.currentStatus) && t.sawLocation;
      if (!interim && !followed) {
        t.finalHeaders = true;
        t.response.statusCode = t.currentStatus;
      }
    }
    return n;
  }

  static size_t onBody(char* data, size_t size, size_t count, void* self) {
    auto& t = *static_cast<Transfer*>(self);
    const std::size_t n = size * count;
    if (!t.finalHeaders) return n;  // a redirect's or interim answer's body
    if (!t.response.bodyStarted && n > 0) {
      t.response.bodyStarted = std::chrono::steady_clock::now();
      t.response.firstBodyBytes = n;
    }
    t.response.bodyBytes += n;
    if (t.request.onBodyProgress) t.request.onBodyProgress(t.response.bodyBytes);
    if (t.request.keepBodyLimit == 0) return n;
    if (t.response.body.size() + n > t.request.keepBodyLimit) {
      t.bodyAbandoned = true;
      return CURL_WRITEFUNC_ERROR;
    }
    t.response.body.append(data, n);
    return n;
  }

  static size_t onRead(char* buffer, size_t size, size_t count, void* self) {
    auto& t = *static_cast<Transfer*>(self);
    const std::size_t capacity = size * count;
    try {
      const std::size_t n = t.request.bodySource(buffer, capacity);
      if (n != kBodyFailed) return std::min(n, capacity);
      t.sourceFailed = true;
    } catch (...) {
      t.callbackFailure = std::current_exception();
    }
    return CURL_READFUNC_ABORT;
  }
};

int watchSocket(void* watch, curl_socket_t socket, curlsocktype purpose) {
  if (purpose == CURLSOCKTYPE_IPCXN) static_cast<UploadWatch*>(watch)->Attach(socket);
  return CURL_SOCKOPT_OK;
}

int unwatchSocket(void* watch, curl_socket_t socket) {
  static_cast<UploadWatch*>(watch)->Detach(socket);
  CloseSocket(socket);
  return 0;
}

HeaderList requestHeaders(const BulkRequest& request) {
  HeaderList list;
  list.AddAll(request.headers);
  // Only what the caller asked for: no Accept, and no Expect: 100-continue,
  // whose wait for the server's go-ahead would stall the start of an upload.
  if (!HasHeader(request.headers, "Accept")) list.Add("Accept:");
  list.Add("Expect:");
  if (request.bodySource && !HasHeader(request.headers, "Content-Type")) {
    list.Add("Content-Type:");
  }
  return list;
}

}  // namespace

std::optional<UploadWatch::Acknowledgement> UploadWatch::Acknowledged() const {
  std::lock_guard lock(mu_);
  if (socket_ < 0) return std::nullopt;
  const std::optional<std::uint64_t> bytes = AcknowledgedSendBytes(socket_);
  if (!bytes) return std::nullopt;
  return Acknowledgement{.bytes = *bytes, .connection = connections_};
}

void UploadWatch::Attach(int socket) {
  std::lock_guard lock(mu_);
  socket_ = socket;
  ++connections_;
}

// Under the lock, so no query reaches a socket number that is being closed
// and may be reused.
void UploadWatch::Detach(int socket) {
  std::lock_guard lock(mu_);
  if (socket_ == socket) socket_ = -1;
}

BulkClient::BulkClient(base::Duration timeout)
    : timeout_(timeout), pool_(std::make_shared<CurlHandlePool>(kMaxIdleHandles)) {}

base::Outcome<BulkResponse> BulkClient::Do(const BulkRequest& request) const {
  InitHttp();
  const std::string method = request.method.empty() ? "GET" : request.method;
  const auto failure = [&](std::string_view cause) {
    return base::Error(base::gofmt::sprintf("%s %q: %s", MethodLabel(method),
                                            base::WithoutUserinfo(request.url), cause));
  };
  constexpr std::string_view kDeadlineCause = "request deadline exceeded";
  if (const std::string invalid = InvalidHeaderField(request.headers); !invalid.empty()) {
    return {{}, failure(invalid)};
  }

  // The tighter of the client's limit and the request's deadline, as libcurl's
  // own time-out: it is checked even while the peer sends or reads nothing.
  base::Duration limit = timeout_;
  bool limitIsDeadline = false;
  if (request.deadline) {
    const base::Duration left = *request.deadline - std::chrono::steady_clock::now();
    if (left <= base::Duration{}) return {{}, failure(kDeadlineCause)};
    if (limit <= base::Duration{} || left < limit) {
      limit = left;
      limitIsDeadline = true;
    }
  }

  // What the handle points into is made first, so that it outlives the handle
  // on every way out.
  Transfer t(request);
  t.response.started = std::chrono::steady_clock::now();
  CurlErrorBuffer errors;
  const HeaderList headers = requestHeaders(request);
  EasyHandle owned = pool_->Acquire();
  if (owned == nullptr) return {{}, failure("cannot start a transfer")};

  CURL* handle = owned.get();
  ApplyBaseOptions(handle, errors);
  curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &t);
  if (request.bodySource) {
    // No size given, so the body goes out chunked.
    curl_easy_setopt(handle, CURLOPT_POST, 1L);
    curl_easy_setopt(handle, CURLOPT_UPLOAD_BUFFERSIZE, kUploadBufferBytes);
    curl_easy_setopt(handle, CURLOPT_READFUNCTION, &Transfer::onRead);
    curl_easy_setopt(handle, CURLOPT_READDATA, &t);
    if (request.watch != nullptr) {
      // A connection of its own, closed inside the exchange: the watch then
      // knows its socket from opening to closing, and libcurl never calls
      // back into it after Do.
      curl_easy_setopt(handle, CURLOPT_FRESH_CONNECT, 1L);
      curl_easy_setopt(handle, CURLOPT_FORBID_REUSE, 1L);
      curl_easy_setopt(handle, CURLOPT_SOCKOPTFUNCTION, &watchSocket);
      curl_easy_setopt(handle, CURLOPT_SOCKOPTDATA, request.watch);
      curl_easy_setopt(handle, CURLOPT_CLOSESOCKETFUNCTION, &unwatchSocket);
      curl_easy_setopt(handle, CURLOPT_CLOSESOCKETDATA, request.watch);
    }
  }
  if (method != "GET" && !(method == "POST" && request.bodySource)) {
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  if (limit > base::Duration{}) curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, TimeoutMillis(limit));

  const CURLcode rc = curl_easy_perform(handle);

  std::string cause;
  if (rc != CURLE_OK) {
    cause = errors.Cause(rc);
    if (rc == CURLE_OPERATION_TIMEDOUT) {
      cause = limitIsDeadline ? std::string(kDeadlineCause) : cause + " (Client.Timeout exceeded)";
    } else if (t.bodyAbandoned) {
      cause = "response body longer than the reader accepts";
    } else if (t.sourceFailed) {
      cause = "request body failed by its writer";
    }
  }
  pool_->Release(std::move(owned));
  if (t.callbackFailure) std::rethrow_exception(t.callbackFailure);

  if (!t.finalHeaders) return {{}, failure(cause.empty() ? "no answer" : cause)};
  if (rc != CURLE_OK) t.response.bodyError = failure(cause);
  return {std::move(t.response), {}};
}

}  // namespace kavrilo::platform
