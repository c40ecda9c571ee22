#include "devserver/world.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "config/deployment.h"
#include "config/targets.h"
#include "publicspeedtest/speedtest_client.h"

namespace kavrilo::devserver {
namespace {

// The maker's pages answer with their own name so a log or a test can tell
// them apart.
Page plainPage(const std::string& host, const std::string& path) {
  return {"text/html; charset=utf-8", "<!doctype html>\n<html><head><title>" + host +
                                          "</title></head><body><p>" + host + path +
                                          "</p></body></html>\n"};
}

// A deep-health check's page: a JSON health answer is the expected text
// itself; any other expected text sits inside an HTML page.
Page pageWith(const std::string& host, const std::string& expected) {
  if (expected.starts_with('{')) return {"application/json", expected};
  return {"text/html; charset=utf-8",
          "<!doctype html>\n<html><head><title>" + host + "</title></head><body>\n" +
              "<form method=\"post\"><input name=\"usuario\"><input name=\"senha\" "
              "type=\"password\"><button>Entrar</button></form>\n<a href=\"#\">" +
              expected + "</a>\n</body></html>\n"};
}

// Returns the URL's length rather than npos when nothing follows the authority, so callers can
// subtract and slice without a special case.
std::size_t authorityEnd(const std::string& url, std::size_t from) {
  const std::size_t end = url.find_first_of("/?#", from);
  return end == std::string::npos ? url.size() : end;
}

}  // namespace

std::string HostOf(const std::string& url) {
  const std::size_t scheme = url.find("://");
  const std::size_t start = scheme == std::string::npos ? 0 : scheme + 3;
  std::string authority = url.substr(start, authorityEnd(url, start) - start);
  // User info has to go before the port search below, or "user:pw@host" would be cut at its first
  // colon and give "user".
  if (const std::size_t at = authority.rfind('@'); at != std::string::npos) {
    authority.erase(0, at + 1);
  }
  // An IPv6 literal has colons of its own, so the brackets bound it: "[::1]:8080" gives "::1".
  if (authority.starts_with('[')) {
    authority = authority.substr(1, authority.find(']') - 1);
  } else if (const std::size_t colon = authority.find(':'); colon != std::string::npos) {
    authority.resize(colon);
  }
  // The cast to unsigned char matters because std::tolower is undefined for negative values other
  // than EOF.
  std::transform(authority.begin(), authority.end(), authority.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return authority;
}

std::string PathOf(const std::string& url) {
  const std::size_t scheme = url.find("://");
  const std::size_t start = authorityEnd(url, scheme == std::string::npos ? 0 : scheme + 3);
  const std::size_t end = url.find_first_of("?#", start);
  std::string path = url.substr(start, (end == std::string::npos ? url.size() : end) - start);
  return path.empty() ? "/" : path;
}

bool IsInternalName(const std::string& name) {
  // The leading dot makes the match fall on a label boundary: for a domain "a.b", "x.a.b" is
  // internal but "xa.b" and "a.b" itself are not. The comparison is case-sensitive, so names
  // should come in lower case, as HostOf returns them.
  const std::string suffix = "." + std::string(config::InternalSystemsDomain);
  return name.size() > suffix.size() && name.ends_with(suffix);
}

std::vector<PlayedHost> World::Hosts() const {
  // The set does the sorting and removes repeats, such as the maker's host, which BuiltInWorld
  // also enters among the applications.
  std::set<std::string> names = {makerHost, estadualHost, statusPageHost, speedtestHost};
  names.insert(speedtestServerHosts.begin(), speedtestServerHosts.end());
  for (const auto& [host, pages] : applications) names.insert(host);
  std::vector<PlayedHost> hosts;
  for (const std::string& name : names) hosts.push_back({name, IsInternalName(name)});
  return hosts;
}

World BuiltInWorld() {
  World world{
      .makerHost = HostOf(std::string(config::kDefaultServerAPI)),
      .estadualHost = HostOf(std::string(config::kDefaultEstadualURL)),
      .statusPageHost = HostOf(std::string(config::kDefaultStatusPageAPIURL)),
      .statusPagePath = PathOf(std::string(config::kDefaultStatusPageAPIURL)),
      .speedtestHost = HostOf(std::string(publicspeedtest::kServiceURL)),
      .speedtestServerHosts = {"speedtest-bsb.velocidade.example",
                               "speedtest-sp.velocidade.example",
                               "speedtest-lis.velocidade.example"},
      .applications = {},
  };
  const auto add = [&world](const std::string& url) {
    const std::string host = HostOf(url);
    world.applications[host].try_emplace(PathOf(url), plainPage(host, PathOf(url)));
  };
  for (const config::EndpointConfig& endpoint : config::AppHealthEndpoints()) {
    if (!endpoint.SanityCheck) add(endpoint.URL);
  }
  const config::NetworkHealthConfig network =
      config::NetworkHealthTargets(config::kDefaultServerAPI);
  for (const std::string& name : network.PublicDomains) add("https://" + name);
  for (const std::string& name : network.InternalDomains) add("https://" + name);
  add(std::string(config::kDefaultServerAPI));
  add(std::string(config::kDefaultEstadualURL));
  for (const deephealth::Config& endpoint :
       config::DeepHealthSettings(config::kDefaultServerAPI).Endpoints) {
    const std::string host = HostOf(endpoint.URL);
    world.applications[host][PathOf(endpoint.URL)] = endpoint.ExpectedString.empty()
                                                         ? plainPage(host, PathOf(endpoint.URL))
                                                         : pageWith(host, endpoint.ExpectedString);
  }
  for (auto& [host, pages] : world.applications) pages.try_emplace("/", plainPage(host, "/"));
  return world;
}

}  // namespace kavrilo::devserver
