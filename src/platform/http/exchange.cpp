/*
 * Turns what libcurl reports during one transfer into the response and the caller's callbacks.
 * Header lines fill the response until the blank line that closes the final answer, where the
 * caller may stop; body chunks are then collected or handed on. A callback ends the transfer by
 * returning an error value to libcurl and, except in onProgress, first notes the reason in
 * interruption, which HttpClient::Do reads to tell a wanted stop from a failure. Exceptions caught
 * here are stored for Do to rethrow, since they must not unwind through libcurl's C code.
 */
#include "platform/http/exchange.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>

namespace kavrilo::platform {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

// The code of a status line ("HTTP/1.1 503 Service Unavailable"), 0 when
// there is none.
int statusOf(std::string_view line) {
  const std::size_t space = line.find(' ');
  // Three characters must follow the space: "HTTP/1.1 200" has its space at 8 and just reaches the
  // needed size of 12.
  if (space == std::string_view::npos || line.size() < space + 4) return 0;
  int code = 0;
  for (std::size_t i = space + 1; i < space + 4; ++i) {
    if (line[i] < '0' || line[i] > '9') return 0;
    code = code * 10 + (line[i] - '0');
  }
  return code;
}

}  // namespace

// Also records kDeadline when it answers true, so the callers only have to return their error
// value.
bool Exchange::pastDeadline() {
  if (deadline == SteadyTime::max() || std::chrono::steady_clock::now() < deadline) return false;
  interruption = Interruption::kDeadline;
  return true;
}

void Exchange::headersEnded() {
  if (status_ >= 100 && status_ < 200) return;  // interim answer; the real one follows
  // libcurl follows any 3xx that names a Location when redirects are on.
  if (followsRedirects && status_ >= 300 && status_ < 400 && response.header("Location")) return;
  finalHeadersDone = true;
}

size_t Exchange::onBody(char* data, size_t size, size_t count, void* self) {
  auto& ex = *static_cast<Exchange*>(self);
  std::size_t n = size * count;
  // libcurl does not look at the clock while it inflates data it already
  // holds, so a small compressed body could keep it busy far past the limit.
  if (ex.pastDeadline()) return CURL_WRITEFUNC_ERROR;
  const std::size_t limit = ex.request.maxBodyBytes;
  // bodyBytes_ never exceeds a set limit, so the subtraction cannot wrap. With a limit of 10 and 8
  // bytes delivered, a chunk of 5 is cut to 2, which are still delivered before the transfer ends
  // as too large; a chunk of exactly 2 passes.
  const bool overLimit = limit != 0 && n > limit - ex.bodyBytes_;
  if (overLimit) n = limit - ex.bodyBytes_;
  ex.bodyBytes_ += n;
  try {
    if (!ex.request.onBodyChunk) {
      ex.response.body.append(data, n);
    } else if (n > 0 && ex.request.onBodyChunk(std::string_view(data, n)) == BodyReading::kEnough) {
      ex.interruption = Interruption::kCallerHasEnough;
      return CURL_WRITEFUNC_ERROR;
    }
  } catch (...) {
    ex.callbackFailure = std::current_exception();
    ex.interruption = Interruption::kCallbackThrew;
    return CURL_WRITEFUNC_ERROR;
  }
  if (overLimit) {
    ex.interruption = Interruption::kBodyTooLarge;
    return CURL_WRITEFUNC_ERROR;
  }
  return size * count;
}

size_t Exchange::onHeader(char* data, size_t size, size_t count, void* self) {
  auto& ex = *static_cast<Exchange*>(self);
  const std::size_t n = size * count;
  if (ex.pastDeadline()) return 0;
  std::string_view line(data, n);
  HttpHeaders& headers = ex.response.headers;
  try {
    if (line.starts_with("HTTP/")) {
      // A new response begins (after a redirect or an interim 1xx answer):
      // only the final one's headers are kept.
      headers.clear();
      ex.status_ = statusOf(line);
    } else if (trim(line).empty()) {
      ex.headersEnded();
      if (ex.finalHeadersDone && ex.request.onHeaders) {
        // Do fills in the status code only after the transfer, so onHeaders would see 0 without
        // this.
        ex.response.statusCode = ex.status_;
        if (ex.request.onHeaders(ex.response) == BodyReading::kEnough) {
          ex.interruption = Interruption::kCallerHasEnough;
          return 0;
        }
      }
    } else if (!line.empty() && (line.front() == ' ' || line.front() == '\t') && !headers.empty()) {
      // A folded line continues the previous header: "a" followed by a line "  b" gives "a b".
      headers.back().second += " ";
      headers.back().second += trim(line);
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
      headers.emplace_back(std::string(line.substr(0, colon)),
                           std::string(trim(line.substr(colon + 1))));
    }
  } catch (...) {
    ex.callbackFailure = std::current_exception();
    ex.interruption = Interruption::kCallbackThrew;
    return 0;
  }
  return n;
}

int Exchange::onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto& ex = *static_cast<Exchange*>(self);
  // A non-zero answer makes libcurl abort; interruption stays unset, so the error text comes from
  // libcurl's own result.
  return ex.request.abandon && ex.request.abandon() ? 1 : 0;
}

size_t Exchange::onRead(char* buffer, size_t size, size_t count, void* self) {
  auto& ex = *static_cast<Exchange*>(self);
  const std::size_t capacity = size * count;
  if (ex.pastDeadline()) return CURL_READFUNC_ABORT;
  try {
    // The cap keeps libcurl from reading past its buffer if the source reports more than it was
    // offered.
    return std::min(ex.request.bodySource(buffer, capacity), capacity);
  } catch (...) {
    ex.callbackFailure = std::current_exception();
    ex.interruption = Interruption::kCallbackThrew;
    return CURL_READFUNC_ABORT;
  }
}

}  // namespace kavrilo::platform
