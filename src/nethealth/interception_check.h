#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "nethealth/dns_query.h"
#include "nethealth/network_health.h"
#include "platform/http/http_client.h"

namespace kavrilo::nethealth {

// What the interception check needs from the machine.
struct InterceptionFacilities {
  // A plain-HTTP GET of `url` straight to its host (no proxy, redirects not
  // followed), with a short time-out and a small body limit.
  std::function<base::Outcome<platform::HttpResponse>(const std::string& url)> fetchPage;
  // The process environment, for the proxy variables.
  std::function<std::optional<std::string>(const std::string& name)> environment;
  // A fresh random label for a name that cannot exist.
  std::function<std::string()> randomLabel;
  HostLookup lookupHost;
};

// The verdict on one answer to the connectivity page: "normal" for a 200 with
// the known body, "proxy_autenticacao" for a 407, "portal_cativo" for a
// redirect or a 200 with another body, "resposta_inesperada" otherwise.
std::string InterceptionVerdict(int statusCode, bool bodyMatches);

// Asks the connectivity page at `url` and looks a random name under the
// maker's domain up through the first of `systemServers`; records the proxy
// variables in force. Never fails: each failure is in the record.
InterceptionCheck RunInterceptionCheck(const InterceptionFacilities& facilities,
                                       const std::string& url,
                                       const std::vector<std::string>& systemServers);

// The real machine: a 2 s plain-HTTP client, the process environment,
// secure random labels and lookups on UDP port 53.
InterceptionFacilities SystemInterceptionFacilities(HostLookup lookupHost);

}  // namespace kavrilo::nethealth
