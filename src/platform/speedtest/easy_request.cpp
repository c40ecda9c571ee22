/*
 * Runs single HTTP requests over libcurl and turns their failures into readable causes.
 * PrepareRequest and SetDeadline configure a handle that the caller owns, so they also serve code
 * that drives its own transfers. FetchText joins them into one blocking GET whose answer is
 * gathered in memory by CappedBody, up to a limit.
 */
#include "platform/speedtest/easy_request.h"

#include <atomic>

#include "base/gofmt.h"

namespace kavrilo::platform::speedtest {
namespace {

struct CappedBody {
  std::string text;
  std::size_t limit = 0;
  bool overflow = false;

  static size_t onBody(char* data, size_t size, size_t count, void* self) {
    auto& body = *static_cast<CappedBody*>(self);
    const std::size_t n = size * count;
    // Checked before appending, so the text never grows past the limit. With a limit of 10 and 8
    // bytes held, a chunk of 2 fits and a chunk of 3 ends the transfer.
    if (body.text.size() + n > body.limit) {
      body.overflow = true;
      return CURL_WRITEFUNC_ERROR;
    }
    body.text.append(data, n);
    return n;
  }
};

}  // namespace

void PrepareRequest(CURL* handle, const std::string& userAgent, CurlErrorBuffer& errors) {
  ApplyBaseOptions(handle, errors);
  curl_easy_setopt(handle, CURLOPT_USERAGENT, userAgent.c_str());
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 5L);
  // 4xx and 5xx answers end the transfer before their body counts as data.
  curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
}

void SetDeadline(CURL* handle, Clock::time_point deadline) {
  // libcurl takes a length of time, not a moment, so the remainder is worked out here. A handle
  // used again needs a new call before each transfer.
  const long ms = TimeoutMillis(deadline - Clock::now());
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, ms);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, ms);
}

std::string TransferCause(CURLcode code, const CurlErrorBuffer& errors) {
  std::string cause = errors.Cause(code);
  if (code == CURLE_OPERATION_TIMEDOUT) cause += " (deadline exceeded)";
  return cause;
}

base::Outcome<std::string> FetchText(const std::string& url, const std::string& userAgent,
                                     base::Duration timeout, std::size_t limit) {
  const auto failure = [&](const std::string& cause) {
    return base::Outcome<std::string>{{},
                                      base::Error(base::gofmt::sprintf("Get %q: %s", url, cause))};
  };
  // The handle keeps pointers to both objects below. Declared before it, they are destroyed after
  // it.
  CurlErrorBuffer errors;
  CappedBody body{.limit = limit};
  const EasyHandle easy = NewEasyHandle();
  if (easy == nullptr) return failure("cannot start a transfer");
  PrepareRequest(easy.get(), userAgent, errors);
  curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, &CappedBody::onBody);
  curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(easy.get(), CURLOPT_ACCEPT_ENCODING, "");
  SetDeadline(easy.get(), Clock::now() + timeout);

  const CURLcode rc = curl_easy_perform(easy.get());
  // Tested before the result code, because refusing a chunk also makes the transfer fail, and its
  // general write error would hide the real cause.
  if (body.overflow) return failure(base::gofmt::sprintf("answer larger than %d bytes", limit));
  if (rc != CURLE_OK) return failure(TransferCause(rc, errors));
  return {std::move(body.text), {}};
}

std::string CacheBuster() {
  static std::atomic<unsigned> counter{0};
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  // The counter's remainder is joined as text, without padding: 1700000000000 ms and counter 1007
  // give 17000000000007.
  return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()) +
         std::to_string(counter++ % 1000);
}

}  // namespace kavrilo::platform::speedtest
