#include "nethealth/interception_check.h"

#include <array>
#include <chrono>
#include <string_view>

#include "base/random.h"
#include "base/url_userinfo.h"
#include "config/deployment.h"
#include "config/settings.h"

namespace kavrilo::nethealth {

namespace {

// The variables that send this machine's HTTP through a proxy, as programs
// read them (both spellings).
constexpr std::array<std::string_view, 8> kProxyVariables = {
    "http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
    "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};

// A proxy address as it may be stored: without user name and password, also
// when written without a scheme ("user:pass@proxy:3128").
std::string shownProxy(const std::string& value) {
  if (value.find("//") != std::string::npos) return base::WithoutUserinfo(value);
  const std::string_view authority = std::string_view(value).substr(0, value.find('/'));
  const auto at = authority.rfind('@');
  return at == std::string_view::npos ? value : value.substr(at + 1);
}

// The known body, or a prefix of it as long as the body limit allows.
constexpr std::size_t kBodyLimit = 4096;

void checkPage(const InterceptionFacilities& f, const std::string& url, InterceptionCheck& out) {
  out.URL = base::WithoutUserinfo(url);
  auto [response, err] = f.fetchPage(url);
  if (err) {
    out.Verdict = "sem_resposta";
    out.Error = err.message();
    return;
  }
  out.StatusCode = response.statusCode;
  out.Location = base::WithoutUserinfo(response.header("Location").value_or(""));
  out.Via = response.header("Via").value_or("");
  out.BodyMatches = response.body == config::kConnectivityCheckBody;
  out.Verdict = InterceptionVerdict(response.statusCode, out.BodyMatches);
}

void checkResolver(const InterceptionFacilities& f, const std::vector<std::string>& servers,
                   InterceptionCheck& out) {
  if (servers.empty()) {
    out.DNSVerdict = "falhou";
    out.DNSError = "nenhum servidor DNS configurado no sistema";
    return;
  }
  out.ProbeName = "kv-" + f.randomLabel() + "." + std::string(config::kMakerPublicDomain);
  out.ProbeServer = servers.front();
  const platform::LookupResult got = f.lookupHost(out.ProbeName, out.ProbeServer);
  if (!got.addresses.empty()) {
    out.DNSVerdict = "reescrita";
    out.ProbeAddresses = got.addresses;
  } else if (got.nameNotFound) {
    out.DNSVerdict = "nxdomain";
  } else {
    out.DNSVerdict = "falhou";
    out.DNSError = got.error ? got.error.message() : "resposta sem endereços";
  }
}

}  // namespace

std::string InterceptionVerdict(int statusCode, bool bodyMatches) {
  if (statusCode == 200 && bodyMatches) return "normal";
  if (statusCode == 407) return "proxy_autenticacao";
  if (statusCode == 200 || (statusCode >= 300 && statusCode < 400)) return "portal_cativo";
  return "resposta_inesperada";
}

InterceptionCheck RunInterceptionCheck(const InterceptionFacilities& facilities,
                                       const std::string& url,
                                       const std::vector<std::string>& systemServers) {
  InterceptionCheck out;
  std::map<std::string, std::string> proxies;
  for (std::string_view name : kProxyVariables) {
    const std::string key(name);
    if (auto value = facilities.environment(key); value && !value->empty()) {
      proxies[key] = shownProxy(*value);
    }
  }
  out.ProxySettings = std::move(proxies);
  checkPage(facilities, url, out);
  checkResolver(facilities, systemServers, out);
  return out;
}

InterceptionFacilities SystemInterceptionFacilities(HostLookup lookupHost) {
  using std::chrono::seconds;
  // Straight to the host: the point is what the network itself does to plain
  // HTTP, and a configured proxy is recorded beside it.
  const platform::HttpClient client({.timeout = seconds(2),
                                     .redirects = platform::RedirectPolicy::kDoNotFollow,
                                     .keepAlive = false,
                                     .useProxy = false});
  return {
      .fetchPage =
          [client](const std::string& url) {
            platform::HttpRequest request{.url = url, .maxBodyBytes = kBodyLimit};
            return client.Do(request);
          },
      .environment = config::ProcessEnv,
      .randomLabel =
          [] {
            auto [label, err] = base::RandomHex(8);
            return err ? std::string("0000000000000000") : label;
          },
      .lookupHost = std::move(lookupHost),
  };
}

}  // namespace kavrilo::nethealth
