#include "nethealth/interception_check.h"

#include <gtest/gtest.h>

#include <map>

#include "config/deployment.h"

namespace kavrilo::nethealth {
namespace {

platform::HttpResponse answer(int status, std::string body, platform::HttpHeaders headers = {}) {
  platform::HttpResponse r;
  r.statusCode = status;
  r.body = std::move(body);
  r.headers = std::move(headers);
  return r;
}

InterceptionFacilities fakes(base::Outcome<platform::HttpResponse> page,
                             platform::LookupResult lookup,
                             std::map<std::string, std::string> env = {}) {
  return {
      .fetchPage = [page](const std::string&) { return page; },
      .environment = [env](const std::string& name) -> std::optional<std::string> {
        auto it = env.find(name);
        if (it == env.end()) return std::nullopt;
        return it->second;
      },
      .randomLabel = [] { return std::string("0123456789abcdef"); },
      .lookupHost = [lookup](const std::string&, const std::string&) { return lookup; },
  };
}

const std::string kBody(config::kConnectivityCheckBody);
const platform::LookupResult kNotFound{.error = base::Error("Domain name not found"),
                                       .nameNotFound = true};

TEST(InterceptionCheck, TellsPortalsAndProxiesFromTheKnownPage) {
  struct Case {
    const char* name;
    base::Outcome<platform::HttpResponse> page;
    std::string verdict;
  };
  const Case cases[] = {
      {"the known page", {answer(200, kBody), {}}, "normal"},
      {"a portal's redirect",
       {answer(302, "", {{"Location", "http://portal.hotel/login"}}), {}},
       "portal_cativo"},
      {"a portal's own page",
       {answer(200, "<html>Bem-vindo ao Wi-Fi</html>"), {}},
       "portal_cativo"},
      {"a proxy asking for credentials",
       {answer(407, "Proxy Authentication Required"), {}},
       "proxy_autenticacao"},
      {"the server failing", {answer(503, ""), {}}, "resposta_inesperada"},
      {"nobody answering", {{}, base::Error("Failed to connect")}, "sem_resposta"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const InterceptionCheck got = RunInterceptionCheck(
        fakes(c.page, kNotFound), "http://kavrilo.example/conectividade", {"192.168.0.1"});
    EXPECT_EQ(got.Verdict, c.verdict);
    EXPECT_EQ(got.URL, "http://kavrilo.example/conectividade");
  }
}

TEST(InterceptionCheck, RecordsWhereTheAnswerCameFromWithoutCredentials) {
  const InterceptionCheck got = RunInterceptionCheck(
      fakes({answer(302, "",
                    {{"Location", "http://guest:pw@portal.hotel/login"}, {"Via", "1.1 squid"}}),
             {}},
            kNotFound,
            {{"http_proxy", "http://ana:segredo@proxy.local:3128"},
             {"HTTPS_PROXY", "ana:segredo@proxy.local:3128"},
             {"no_proxy", "localhost,.intra"},
             {"ALL_PROXY", ""}}),
      "http://kavrilo.example/conectividade", {"192.168.0.1"});
  EXPECT_EQ(got.StatusCode, 302);
  EXPECT_EQ(got.Location, "http://portal.hotel/login");
  EXPECT_EQ(got.Via, "1.1 squid");
  EXPECT_EQ(*got.ProxySettings,
            (std::map<std::string, std::string>{{"HTTPS_PROXY", "proxy.local:3128"},
                                                {"http_proxy", "http://proxy.local:3128"},
                                                {"no_proxy", "localhost,.intra"}}));
}

TEST(InterceptionCheck, ANameThatCannotExistMustNotResolve) {
  struct Case {
    const char* name;
    platform::LookupResult lookup;
    std::vector<std::string> servers;
    std::string verdict;
  };
  const Case cases[] = {
      {"NXDOMAIN", kNotFound, {"192.168.0.1"}, "nxdomain"},
      {"an address for it", {.addresses = {"203.0.113.80"}}, {"192.168.0.1"}, "reescrita"},
      {"the resolver failing",
       {.error = base::Error("Server failure (SERVFAIL)")},
       {"192.168.0.1"},
       "falhou"},
      {"no system resolver", kNotFound, {}, "falhou"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const InterceptionCheck got =
        RunInterceptionCheck(fakes({answer(200, kBody), {}}, c.lookup),
                             "http://kavrilo.example/conectividade", c.servers);
    EXPECT_EQ(got.DNSVerdict, c.verdict);
    if (!c.servers.empty()) {
      EXPECT_EQ(got.ProbeName, "kv-0123456789abcdef." + std::string(config::kMakerPublicDomain));
      EXPECT_EQ(got.ProbeServer, "192.168.0.1");
    }
  }
}

}  // namespace
}  // namespace kavrilo::nethealth
