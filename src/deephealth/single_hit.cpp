#include "deephealth/single_hit.h"

#include <chrono>

#include "base/gofmt.h"
#include "deephealth/text_finder.h"

namespace kavrilo::deephealth {
namespace {

using Clock = std::chrono::steady_clock;

// How much of the body a hit still reads once the text was found.
constexpr std::size_t kDrainAfterMatch = 64 * 1024;

bool is2xx(int status) { return status >= 200 && status <= 299; }

// Why the hit stopped taking in the body before its end.
enum class Stop { kNone, kUnread, kFound, kLimit };

}  // namespace

DeepHealthHitDetail runSingleHit(const platform::HttpClient& client, const std::string& url,
                                 const std::string& expected) {
  DeepHealthHitDetail hit;
  hit.Timestamp = base::Now();
  const Clock::time_point start = Clock::now();
  TextFinder finder(expected);
  Stop stop = Stop::kNone;
  std::size_t bodyBytes = 0;
  std::size_t afterMatch = 0;

  platform::HttpRequest request{.method = "GET", .url = url};
  request.onBodyChunk = [&](std::string_view chunk) {
    if (expected.empty()) {
      stop = Stop::kUnread;
      return false;
    }
    if (finder.found()) {
      // A body read to its end leaves the connection fit for the next hit,
      // so a short rest is still taken in; a long one is cut off.
      afterMatch += chunk.size();
      if (afterMatch > kDrainAfterMatch) stop = Stop::kFound;
      return stop == Stop::kNone;
    }
    bodyBytes += chunk.size();
    finder.Feed(chunk.substr(
        0, chunk.size() - (bodyBytes > kMaxBodyBytes ? bodyBytes - kMaxBodyBytes : 0)));
    if (!finder.found() && bodyBytes >= kMaxBodyBytes) stop = Stop::kLimit;
    return stop == Stop::kNone;
  };

  const auto [response, err] = client.Do(request);
  const bool answered = response.statusCode != 0;
  // Until the first byte of the final answer: its headers.
  const base::Duration untilHeaders = answered ? response.timings.dnsLookup +
                                                     response.timings.tcpConnection +
                                                     response.timings.serverProcessing
                                               : Clock::now() - start;
  hit.ResponseTimeMs = std::chrono::duration_cast<std::chrono::milliseconds>(untilHeaders).count();
  if (!answered) {
    hit.Error = err.message();
    return hit;
  }
  hit.StatusCode = response.statusCode;
  hit.IsUp = is2xx(response.statusCode);
  if (!hit.IsUp) {
    hit.Error = base::gofmt::sprintf("status code inesperado: %d", response.statusCode);
  } else if (expected.empty() || finder.found()) {
    hit.BodyMatch = true;
  } else if (stop == Stop::kLimit) {
    hit.Error = base::gofmt::sprintf(
        "falha ao ler o corpo da resposta: Get %q: response body larger than %d bytes", url,
        kMaxBodyBytes);
  } else if (err) {
    hit.Error = base::gofmt::sprintf("falha ao ler o corpo da resposta: %v", err);
  } else {
    hit.Error = "corpo da resposta não contém a string esperada";
  }
  return hit;
}

}  // namespace kavrilo::deephealth
