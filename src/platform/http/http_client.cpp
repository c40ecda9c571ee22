#include "platform/http/http_client.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <exception>
#include <mutex>

#include "base/gofmt.h"
#include "platform/http/curl_handle_pool.h"

namespace kavrilo::platform {
namespace {

// Idle handles a keep-alive client keeps; each may hold a few connections.
constexpr std::size_t kMaxIdleHandles = 8;

bool equalFold(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

bool hasHeader(const HttpHeaders& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const auto& h) { return equalFold(h.first, name); });
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

// "Get", "Head", "Post": how errors name the method.
std::string methodLabel(std::string_view method) {
  std::string label(method);
  for (std::size_t i = 1; i < label.size(); ++i) {
    label[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(label[i])));
  }
  return label;
}

bool hostIsIpLiteral(const char* url) {
  if (url == nullptr) return false;
  CURLU* parsed = curl_url();
  char* host = nullptr;
  bool literal = false;
  if (curl_url_set(parsed, CURLUPART_URL, url, 0) == CURLUE_OK &&
      curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
    std::string name(host);
    unsigned char addr[16];
    if (name.size() > 2 && name.front() == '[') {
      name = name.substr(1, name.find_first_of("%]") - 1);
      literal = inet_pton(AF_INET6, name.c_str(), addr) == 1;
    } else {
      literal = inet_pton(AF_INET, name.c_str(), addr) == 1;
    }
  }
  curl_free(host);
  curl_url_cleanup(parsed);
  return literal;
}

base::Duration curlTimer(CURL* handle, CURLINFO info) {
  curl_off_t micros = 0;
  curl_easy_getinfo(handle, info, &micros);
  return std::chrono::microseconds(micros);
}

HttpTimings phaseTimings(CURL* handle) {
  const auto nonNegative = [](base::Duration d) { return std::max(d, base::Duration{}); };
  const base::Duration lookup = curlTimer(handle, CURLINFO_NAMELOOKUP_TIME_T);
  const base::Duration connect = curlTimer(handle, CURLINFO_CONNECT_TIME_T);
  const base::Duration tls = curlTimer(handle, CURLINFO_APPCONNECT_TIME_T);
  const base::Duration firstByte = curlTimer(handle, CURLINFO_STARTTRANSFER_TIME_T);
  const base::Duration total = curlTimer(handle, CURLINFO_TOTAL_TIME_T);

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

// State of one exchange, reached from libcurl's callbacks.
struct Exchange {
  explicit Exchange(const HttpRequest& r) : request(r) {}

  const HttpRequest& request;
  HttpResponse response;
  bool bodyAborted = false;
  std::exception_ptr callbackFailure;

  static size_t onBody(char* data, size_t size, size_t count, void* self) {
    auto& ex = *static_cast<Exchange*>(self);
    const std::size_t n = size * count;
    try {
      if (!ex.request.onBodyChunk) {
        ex.response.body.append(data, n);
      } else if (!ex.request.onBodyChunk(std::string_view(data, n))) {
        ex.bodyAborted = true;
        return CURL_WRITEFUNC_ERROR;
      }
    } catch (...) {
      ex.callbackFailure = std::current_exception();
      return CURL_WRITEFUNC_ERROR;
    }
    return n;
  }

  static size_t onHeader(char* data, size_t size, size_t count, void* self) {
    auto& ex = *static_cast<Exchange*>(self);
    const std::size_t n = size * count;
    std::string_view line(data, n);
    HttpHeaders& headers = ex.response.headers;
    try {
      if (line.starts_with("HTTP/")) {
        // A new response begins (after a redirect or an interim 1xx answer):
        // only the final one's headers are kept.
        headers.clear();
      } else if (!line.empty() && (line.front() == ' ' || line.front() == '\t') &&
                 !headers.empty()) {
        headers.back().second += " ";
        headers.back().second += trim(line);
      } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
        headers.emplace_back(std::string(line.substr(0, colon)),
                             std::string(trim(line.substr(colon + 1))));
      }
    } catch (...) {
      ex.callbackFailure = std::current_exception();
      return 0;
    }
    return n;
  }

  static size_t onRead(char* buffer, size_t size, size_t count, void* self) {
    auto& ex = *static_cast<Exchange*>(self);
    const std::size_t capacity = size * count;
    try {
      return std::min(ex.request.bodySource(buffer, capacity), capacity);
    } catch (...) {
      ex.callbackFailure = std::current_exception();
      return CURL_READFUNC_ABORT;
    }
  }
};

// Headers as the caller gave them, minus the ones libcurl would add on its own
// (Accept, Expect: 100-continue, a form Content-Type): the server sees only
// what the caller asked for.
curl_slist* requestHeaders(const HttpRequest& request, bool sendsBody) {
  curl_slist* list = nullptr;
  const auto add = [&](const std::string& line) { list = curl_slist_append(list, line.c_str()); };
  for (const auto& [name, value] : request.headers) {
    // "Name;" is how libcurl sends a header with an empty value.
    add(value.empty() ? name + ";" : name + ": " + value);
  }
  if (!hasHeader(request.headers, "Accept")) add("Accept:");
  if (!hasHeader(request.headers, "Expect")) add("Expect:");
  if (sendsBody && !hasHeader(request.headers, "Content-Type")) add("Content-Type:");
  return list;
}

void setCertificateStore(CURL* handle) {
  if (const char* file = std::getenv("SSL_CERT_FILE"); file != nullptr && *file != '\0') {
    curl_easy_setopt(handle, CURLOPT_CAINFO, file);
  }
  if (const char* dir = std::getenv("SSL_CERT_DIR"); dir != nullptr && *dir != '\0') {
    curl_easy_setopt(handle, CURLOPT_CAPATH, dir);
  }
}

}  // namespace

std::optional<std::string> HttpResponse::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equalFold(key, name)) return value;
  }
  return std::nullopt;
}

HttpClient::HttpClient(HttpClientOptions options)
    : options_(options),
      pool_(options.keepAlive ? std::make_shared<CurlHandlePool>(kMaxIdleHandles) : nullptr) {}

base::Outcome<HttpResponse> HttpClient::Do(const HttpRequest& request) const {
  InitHttp();
  const std::string method = request.method.empty() ? "GET" : request.method;
  const auto failure = [&](std::string_view url, std::string_view cause) {
    return base::Error(base::gofmt::sprintf("%s %q: %s", methodLabel(method), url, cause));
  };

  base::Outcome<HttpResponse> out;
  CURL* handle = pool_ ? pool_->Acquire() : curl_easy_init();
  if (handle == nullptr) {
    out.error = failure(request.url, "cannot start a transfer");
    return out;
  }

  Exchange ex(request);
  char errorText[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Exchange::onBody);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &ex);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &Exchange::onHeader);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &ex);
  setCertificateStore(handle);

  const bool head = method == "HEAD";
  const bool sendsBody =
      !head && (method == "POST" || !request.body.empty() || static_cast<bool>(request.bodySource));
  if (head) {
    curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
  } else if (sendsBody) {
    curl_easy_setopt(handle, CURLOPT_POST, 1L);
    if (request.bodySource) {
      // No size given, so libcurl sends the body chunked.
      curl_easy_setopt(handle, CURLOPT_READFUNCTION, &Exchange::onRead);
      curl_easy_setopt(handle, CURLOPT_READDATA, &ex);
    } else {
      curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(request.body.size()));
      curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.data());
    }
  }
  if (method != "GET" && method != "HEAD" && method != "POST") {
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
  curl_slist* headers = requestHeaders(request, sendsBody);
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
  // Compressed answers are unpacked transparently unless the caller
  // negotiates the encoding itself.
  if (!head && !hasHeader(request.headers, "Accept-Encoding") &&
      !hasHeader(request.headers, "Range")) {
    curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "gzip");
  }

  const base::Duration timeout = request.timeout.value_or(options_.timeout);
  if (timeout > base::Duration{}) {
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(timeout).count();
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(ms));
  }
  if (options_.redirects == RedirectPolicy::kFollow) {
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS,
                     static_cast<long>(std::max(options_.maxRedirects, 0)));
  }
  if (!options_.keepAlive) {
    curl_easy_setopt(handle, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(handle, CURLOPT_FRESH_CONNECT, 1L);
  }
  if (!options_.useProxy) curl_easy_setopt(handle, CURLOPT_NOPROXY, "*");

  const CURLcode rc = curl_easy_perform(handle);

  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  ex.response.statusCode = static_cast<int>(status);
  ex.response.timings = phaseTimings(handle);
  if (rc != CURLE_OK) {
    // After redirects the failing request is the last one, as the error says.
    long redirects = 0;
    char* lastUrl = nullptr;
    curl_easy_getinfo(handle, CURLINFO_REDIRECT_COUNT, &redirects);
    curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &lastUrl);
    std::string cause = errorText[0] != '\0' ? errorText : curl_easy_strerror(rc);
    if (ex.bodyAborted) {
      cause = "response body abandoned by the reader";
    } else if (rc == CURLE_OPERATION_TIMEDOUT) {
      cause += " (Client.Timeout exceeded)";
    }
    out.error = failure(redirects > 0 && lastUrl != nullptr ? lastUrl : request.url, cause);
  }

  curl_slist_free_all(headers);
  if (pool_) {
    pool_->Release(handle);
  } else {
    curl_easy_cleanup(handle);
  }
  if (ex.callbackFailure) std::rethrow_exception(ex.callbackFailure);
  out.value = std::move(ex.response);
  return out;
}

void InitHttp() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace kavrilo::platform
