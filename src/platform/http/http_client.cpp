/*
 * Runs one blocking HTTP exchange per Do call on a libcurl easy handle and turns the outcome into
 * a response, its phase timings or an error. Do settles the deadline and checks the headers before
 * it takes a handle, then sets the options, performs the transfer and reads the results while it
 * still holds the handle. An Exchange carries state between libcurl's callbacks and Do: how far
 * the answer got decides whether a failure belongs to the whole request or only to the body. An
 * exception caught in a callback is rethrown once the handle has been given up.
 */
#include "platform/http/http_client.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <mutex>

#include "base/gofmt.h"
#include "base/url_userinfo.h"
#include "platform/http/curl_base_options.h"
#include "platform/http/curl_handle_pool.h"
#include "platform/http/curl_handles.h"
#include "platform/http/exchange.h"
#include "platform/http/header_text.h"

namespace kavrilo::platform {
namespace {

// Idle handles a keep-alive client keeps; each may hold a few connections.
constexpr std::size_t kMaxIdleHandles = 8;

// Lets libcurl's URL parser isolate the host, then asks inet_pton whether it is a numeric address.
// A null or unparsable URL counts as not literal.
bool hostIsIpLiteral(const char* url) {
  if (url == nullptr) return false;
  const UrlHandle parsed = NewUrlHandle();
  if (parsed == nullptr) return false;
  char* host = nullptr;
  bool literal = false;
  if (curl_url_set(parsed.get(), CURLUPART_URL, url, 0) == CURLUE_OK &&
      curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK) {
    std::string name(host);
    unsigned char addr[16];
    if (name.size() > 2 && name.front() == '[') {
      // libcurl returns an IPv6 host in brackets, which inet_pton rejects. For "[::1]" the search
      // stops at index 4, so 3 characters from index 1 give "::1"; a zone suffix would be cut at
      // its percent sign.
      name = name.substr(1, name.find_first_of("%]") - 1);
      literal = inet_pton(AF_INET6, name.c_str(), addr) == 1;
    } else {
      literal = inet_pton(AF_INET, name.c_str(), addr) == 1;
    }
  }
  // Freed on both paths: curl_free ignores null, and the name above is a copy.
  curl_free(host);
  return literal;
}

// libcurl's timers count from the start of the transfer, not from the previous phase, so callers
// must subtract neighbours. A failed query leaves 0.
base::Duration curlTimer(CURL* handle, CURLINFO info) {
  curl_off_t micros = 0;
  curl_easy_getinfo(handle, info, &micros);
  return std::chrono::microseconds(micros);
}

// Turns cumulative timers into phases. With lookup 5 ms, connect 25, TLS 65, first byte 100 and
// total 130, the result is DNS 5, TCP 20, TLS 40, server 75 and transfer 30. These add up to more
// than the total because the server's share includes TLS. A phase that never happened leaves its
// timer at 0 and the difference negative, as TLS does on plain HTTP, hence the clamp.
HttpTimings phaseTimings(CURL* handle) {
  const auto nonNegative = [](base::Duration d) { return std::max(d, base::Duration{}); };
  const base::Duration lookup = curlTimer(handle, CURLINFO_NAMELOOKUP_TIME_T);
  const base::Duration connect = curlTimer(handle, CURLINFO_CONNECT_TIME_T);
  const base::Duration tls = curlTimer(handle, CURLINFO_APPCONNECT_TIME_T);
  const base::Duration firstByte = curlTimer(handle, CURLINFO_STARTTRANSFER_TIME_T);
  const base::Duration total = curlTimer(handle, CURLINFO_TOTAL_TIME_T);

  // The string belongs to the handle, so it must be used before the handle is reset or closed.
  // After redirects it is the last URL requested.
  char* url = nullptr;
  curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &url);

  HttpTimings t;
  // libcurl counts at least a microsecond for every phase it passes through,
  // even when an address literal needs no resolution.
  t.dnsLookup = hostIsIpLiteral(url) ? base::Duration{} : nonNegative(lookup);
  t.tcpConnection = nonNegative(connect - lookup);
  t.tlsHandshake = nonNegative(tls - connect);
  // From connect, not from the handshake: the server's time includes TLS.
  t.serverProcessing = nonNegative(firstByte - connect);
  t.contentTransfer = nonNegative(total - firstByte);
  t.total = nonNegative(total);
  return t;
}

// Headers as the caller gave them, minus the ones libcurl would add on its own
// (Accept, Expect: 100-continue, a form Content-Type): the server sees only
// what the caller asked for.
HeaderList requestHeaders(const HttpRequest& request, bool sendsBody) {
  HeaderList list;
  list.AddAll(request.headers);
  if (!HasHeader(request.headers, "Accept")) list.Add("Accept:");
  if (!HasHeader(request.headers, "Expect")) list.Add("Expect:");
  if (sendsBody && !HasHeader(request.headers, "Content-Type")) list.Add("Content-Type:");
  return list;
}

// The earlier of the request's deadline and its time-out from `start`;
// SteadyTime::max() when neither applies.
SteadyTime deadlineOf(const HttpRequest& request, base::Duration clientTimeout, SteadyTime start) {
  SteadyTime deadline = request.deadline.value_or(SteadyTime::max());
  // The request's time-out replaces the client's, even when longer, and an explicit 0 switches it
  // off. With a client time-out of 30 s, a request time-out of 5 s and a deadline 10 s away, the
  // result is start + 5 s.
  const base::Duration timeout = request.timeout.value_or(clientTimeout);
  if (timeout > base::Duration{}) {
    deadline =
        std::min(deadline, start + std::chrono::duration_cast<SteadyTime::duration>(timeout));
  }
  return deadline;
}

std::string causeOf(CURLcode rc, const CurlErrorBuffer& errors, const Exchange& ex,
                    base::Duration elapsed) {
  // The callbacks' own reason comes first, because libcurl only knows that a callback stopped the
  // transfer. The other interruptions take libcurl's text.
  switch (ex.interruption) {
    case Interruption::kBodyTooLarge:
      return base::gofmt::sprintf("response body larger than %d bytes", ex.request.maxBodyBytes);
    case Interruption::kDeadline:
      return base::gofmt::sprintf(
          "Operation timed out after %d milliseconds (Client.Timeout exceeded)",
          std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
    default:
      break;
  }
  std::string cause = errors.Cause(rc);
  if (rc == CURLE_OPERATION_TIMEDOUT) cause += " (Client.Timeout exceeded)";
  return cause;
}

}  // namespace

// The first match wins. A header present with an empty value gives an empty string, not nullopt.
std::optional<std::string> HttpResponse::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (EqualFold(key, name)) return value;
  }
  return std::nullopt;
}

HttpClient::HttpClient(HttpClientOptions options)
    : options_(options),
      pool_(options.keepAlive ? std::make_shared<CurlHandlePool>(kMaxIdleHandles) : nullptr) {}

base::Outcome<HttpResponse> HttpClient::Do(const HttpRequest& request) const {
  // Must come before the first easy handle, which would otherwise trigger libcurl's global set-up
  // itself.
  InitHttp();
  const auto start = std::chrono::steady_clock::now();
  const std::string method = request.method.empty() ? "GET" : request.method;
  const auto failure = [&](std::string_view url, std::string_view cause) {
    return base::Error(
        base::gofmt::sprintf("%s %q: %s", MethodLabel(method), base::WithoutUserinfo(url), cause));
  };

  base::Outcome<HttpResponse> out;
  const SteadyTime deadline = deadlineOf(request, options_.timeout, start);
  // Caught here because TimeoutMillis would turn a spent limit into 1 ms and still start a
  // transfer.
  if (deadline <= start) {
    out.error = failure(request.url, "deadline already passed (Client.Timeout exceeded)");
    return out;
  }
  if (const std::string invalid = InvalidHeaderField(request.headers); !invalid.empty()) {
    out.error = failure(request.url, invalid);
    return out;
  }

  const bool follow = options_.redirects == RedirectPolicy::kFollow;
  const bool head = method == "HEAD";
  // A POST sends a body even when it is empty; a HEAD sends none, whatever the request holds.
  const bool sendsBody =
      !head && (method == "POST" || !request.body.empty() || static_cast<bool>(request.bodySource));
  // What the handle points into is made first, so that it outlives the handle
  // on every way out.
  Exchange ex(request, follow, deadline);
  CurlErrorBuffer errors;
  const HeaderList headers = requestHeaders(request, sendsBody);
  EasyHandle owned = pool_ ? pool_->Acquire() : NewEasyHandle();
  if (owned == nullptr) {
    out.error = failure(request.url, "cannot start a transfer");
    return out;
  }

  CURL* handle = owned.get();
  // Release resets pooled handles, so options start from libcurl's defaults and only departures
  // from them need setting here.
  ApplyBaseOptions(handle, errors);
  curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Exchange::onBody);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &ex);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &Exchange::onHeader);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &ex);
  // A proxy's answer to CONNECT is not the server's answer.
  curl_easy_setopt(handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);

  if (head) {
    curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
  } else if (sendsBody) {
    curl_easy_setopt(handle, CURLOPT_POST, 1L);
    if (request.bodySource) {
      // No size given, so libcurl sends the body chunked.
      curl_easy_setopt(handle, CURLOPT_READFUNCTION, &Exchange::onRead);
      curl_easy_setopt(handle, CURLOPT_READDATA, &ex);
    } else {
      // The size is given because the body may contain NUL bytes, where libcurl would otherwise
      // stop counting. POSTFIELDS does not copy, so the request's body must stay unchanged until
      // the transfer ends.
      curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(request.body.size()));
      curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.data());
    }
  }
  if (method != "GET" && method != "HEAD" && method != "POST") {
    // Replaces only the method word; how the body is sent still follows from the options above.
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  // Compressed answers are unpacked transparently unless the caller
  // negotiates the encoding itself.
  if (!head && !HasHeader(request.headers, "Accept-Encoding") &&
      !HasHeader(request.headers, "Range")) {
    curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "gzip");
  }

  if (deadline != SteadyTime::max()) {
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, TimeoutMillis(deadline - start));
  }
  if (follow) {
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    // Clamped because libcurl reads -1 as unlimited; here a negative setting allows no redirects.
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS,
                     static_cast<long>(std::max(options_.maxRedirects, 0)));
  }
  if (!options_.keepAlive) {
    curl_easy_setopt(handle, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(handle, CURLOPT_FRESH_CONNECT, 1L);
  }
  // The "*" matches every host, which also overrides proxies named in the environment.
  if (!options_.useProxy) curl_easy_setopt(handle, CURLOPT_NOPROXY, "*");
  if (request.abandon) {
    // libcurl leaves the progress callback off by default, so only requests that can be abandoned
    // pay for it.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &Exchange::onProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &ex);
  }

  const CURLcode rc = curl_easy_perform(handle);

  // Status and timings must be read before Release, which resets the handle or closes it.
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  ex.response.timings = phaseTimings(handle);
  // A caller that has enough stops the transfer through a callback, so libcurl reports an error
  // for what is a success here.
  if (rc != CURLE_OK && ex.interruption != Interruption::kCallerHasEnough) {
    // After redirects the failing request is the last one, as the error says.
    long redirects = 0;
    char* lastUrl = nullptr;
    curl_easy_getinfo(handle, CURLINFO_REDIRECT_COUNT, &redirects);
    curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &lastUrl);
    const base::Error error =
        failure(redirects > 0 && lastUrl != nullptr ? lastUrl : request.url,
                causeOf(rc, errors, ex, std::chrono::steady_clock::now() - start));
    // Once the final headers are in, the caller keeps status, headers and partial body, and the
    // failure goes into bodyError.
    if (ex.finalHeadersDone) {
      ex.response.bodyError = error;
    } else {
      out.error = error;
      // The last status may belong to an earlier answer: a 302 whose target refuses the connection
      // must not be reported as a 302.
      status = 0;
      ex.response.headers.clear();
    }
  }
  ex.response.statusCode = static_cast<int>(status);

  // Without a pool the handle closes with its owner, connections and all.
  if (pool_) pool_->Release(std::move(owned));
  // Rethrown only after the release, so a throwing callback does not cost the pool a handle.
  if (ex.callbackFailure) std::rethrow_exception(ex.callbackFailure);
  out.value = std::move(ex.response);
  return out;
}

void InitHttp() {
  // Makes concurrent first calls wait until the one initialisation has finished.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace kavrilo::platform
