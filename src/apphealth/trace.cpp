#include "apphealth/trace.h"

#include "base/gofmt.h"
#include "platform/http/http_client.h"
#include "platform/http/request_url.h"

namespace kavrilo::apphealth {
namespace {

// One client for every trace: each request measures a full connection set-up,
// and what the environment says about proxies cannot put a hop in between.
const platform::HttpClient& traceClient() {
  static const platform::HttpClient client({
      .timeout = {},
      .redirects = platform::RedirectPolicy::kDoNotFollow,
      .keepAlive = false,
      .useProxy = false,
  });
  return client;
}

TraceResult fromTimings(const platform::HttpTimings& t) {
  return {
      .TotalDuration = t.total,
      .DNSLookup = t.dnsLookup,
      .TCPConnection = t.tcpConnection,
      .TLSHandshake = t.tlsHandshake,
      .ServerProcessing = t.serverProcessing,
      .ContentTransfer = t.contentTransfer,
  };
}

}  // namespace

base::Outcome<TraceResult> RunTrace(const std::string& url, base::Duration timeout,
                                    const std::string& sessionID, const std::string& token) {
  if (const base::Error err = platform::CheckRequestURL(url)) {
    return {{}, base::wrapf("TECHNICAL_ERROR: falha ao criar request para %s: %w", url, err)};
  }
  platform::HttpRequest request{.method = "GET", .url = url};
  if (!sessionID.empty()) request.headers.emplace_back("X-Test-Session-ID", sessionID);
  if (!token.empty()) request.headers.emplace_back("Authorization", "Bearer " + token);
  request.onBodyChunk = [](std::string_view) { return platform::BodyReading::kContinue; };
  request.timeout = timeout;

  auto [response, err] = traceClient().Do(request);
  // An answer that arrived counts even when its body broke off
  // (response.bodyError): only the absence of any answer fails the trace.
  if (err) return {{}, err};
  return {fromTimings(response.timings), {}};
}

}  // namespace kavrilo::apphealth
