#include "deephealth/endpoint_loop.h"

#include "base/gofmt.h"
#include "base/url_userinfo.h"
#include "deephealth/single_hit.h"
#include "platform/http/http_client.h"
#include "platform/http/request_url.h"

namespace kavrilo::deephealth {

base::Outcome<Result> runEndpointLoop(const std::string& url, const std::string& expected,
                                      base::Duration timeout, int hitCount, base::Duration delay,
                                      const Pause& pause) {
  // Connections stay open between the hits: the inspection measures the
  // service, not the set-up of each request.
  const platform::HttpClient client(
      {.timeout = timeout > base::Duration{} ? timeout : kDefaultTimeout});
  // The request uses the URL as configured, credentials included; what is
  // recorded and shown never carries them.
  const std::string shown = base::WithoutUserinfo(url);
  if (const base::Error err = platform::CheckRequestURL(url)) {
    return {{}, base::wrapf("TECHNICAL_ERROR: URL inválida no DeepHealth %s: %w", shown, err)};
  }

  runSingleHit(client, url, expected);  // warm-up: connection and caches, not counted

  Result result{.URL = shown, .Hits = std::vector<DeepHealthHitDetail>{}};
  result.Hits->reserve(static_cast<std::size_t>(hitCount));
  for (int i = 0; i < hitCount; ++i) {
    result.Hits->push_back(runSingleHit(client, url, expected));
    if (i < hitCount - 1) pause(delay);
  }
  return {std::move(result), {}};
}

}  // namespace kavrilo::deephealth
