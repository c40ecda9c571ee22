#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <exception>
#include <string_view>

#include "platform/http/http_client.h"

namespace kavrilo::platform {

// Why the transfer of one exchange was cut short by its own callbacks.
enum class Interruption {
  kNone,
  kCallerHasEnough,  // onHeaders or onBodyChunk answered kEnough
  kBodyTooLarge,     // maxBodyBytes reached
  kDeadline,         // the deadline passed while data was flowing
  kCallbackThrew     // see Exchange::callbackFailure
};

// The state of one exchange, reached from libcurl's callbacks (all of which
// run on the thread inside curl_easy_perform). The static functions are
// libcurl callbacks whose user pointer is the Exchange.
struct Exchange {
  Exchange(const HttpRequest& r, bool followsRedirects, SteadyTime deadline)
      : request(r), followsRedirects(followsRedirects), deadline(deadline) {}

  const HttpRequest& request;
  const bool followsRedirects;
  const SteadyTime deadline;  // SteadyTime::max() when there is none

  HttpResponse response;
  // The headers of the answer the caller gets have ended: no redirect is
  // followed from it and it is not an interim 1xx. A failure after this point
  // is a failure of the body.
  bool finalHeadersDone = false;
  Interruption interruption = Interruption::kNone;
  std::exception_ptr callbackFailure;

  static size_t onBody(char* data, size_t size, size_t count, void* self);
  static size_t onHeader(char* data, size_t size, size_t count, void* self);
  static size_t onRead(char* buffer, size_t size, size_t count, void* self);
  static int onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

 private:
  bool pastDeadline();
  void headersEnded();

  int status_ = 0;             // of the response whose headers are arriving
  std::size_t bodyBytes_ = 0;  // delivered so far, after decompression
};

}  // namespace kavrilo::platform
