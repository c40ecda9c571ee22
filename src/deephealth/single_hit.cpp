#include "deephealth/single_hit.h"

#include <chrono>
#include <optional>

#include "base/gofmt.h"
#include "deephealth/text_finder.h"

namespace kavrilo::deephealth {
namespace {

using Clock = std::chrono::steady_clock;

bool is2xx(int status) { return status >= 200 && status <= 299; }

}  // namespace

DeepHealthHitDetail runSingleHit(const platform::HttpClient& client, const std::string& url,
                                 const std::string& expected) {
  DeepHealthHitDetail hit;
  hit.Timestamp = base::Now();
  const Clock::time_point start = Clock::now();
  std::optional<Clock::time_point> headersAt;
  TextFinder finder(expected);

  platform::HttpRequest request{.method = "GET", .url = url};
  request.onHeaders = [&](const platform::HttpResponse& head) {
    headersAt = Clock::now();
    const bool readBody = is2xx(head.statusCode) && !expected.empty();
    return readBody ? platform::BodyReading::kContinue : platform::BodyReading::kEnough;
  };
  // The body is read to its end (within the size limit) even after the text
  // was found: a body cut short closes the connection, and every later hit
  // would then pay a new connection's set-up in its response time.
  request.onBodyChunk = [&](std::string_view chunk) {
    if (!finder.found()) finder.Feed(chunk);
    return platform::BodyReading::kContinue;
  };
  request.maxBodyBytes = kMaxBodyBytes;

  const auto [response, err] = client.Do(request);
  hit.ResponseTimeMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                           headersAt.value_or(Clock::now()) - start)
                           .count();
  if (err) {
    hit.Error = err.message();
    return hit;
  }
  hit.StatusCode = response.statusCode;
  hit.IsUp = is2xx(response.statusCode);
  if (!hit.IsUp) {
    hit.Error = base::gofmt::sprintf("status code inesperado: %d", response.statusCode);
  } else if (expected.empty() || finder.found()) {
    hit.BodyMatch = true;
  } else if (response.bodyError) {
    hit.Error = base::gofmt::sprintf("falha ao ler o corpo da resposta: %v", response.bodyError);
  } else {
    hit.Error = "corpo da resposta não contém a string esperada";
  }
  return hit;
}

}  // namespace kavrilo::deephealth
