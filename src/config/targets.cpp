#include "config/targets.h"

#include "config/deployment.h"

namespace kavrilo::config {

namespace {

constexpr std::string_view kPortal = "https://portal.sistemas.orvante.example";
constexpr std::string_view kPortalLoginPage =
    "https://portal.sistemas.orvante.example/governo-digital/login";

// Every health check of the electronic document platform answers this when
// both probes are up.
constexpr std::string_view kActuatorUp = R"({"status":"UP","groups":["liveness","readiness"]})";

// Copies the first part into a string and appends the second, as the string views used here cannot
// simply be added together. Nothing is inserted between the parts.
std::string join(std::string_view a, std::string_view b) {
  std::string joined(a);
  joined += b;
  return joined;
}

// The service name is used twice, as the first label of the host and as the first path segment:
// "anexos" gives a host beginning "anexos." and a path of "/anexos/actuator/health". The zero
// Timeout selects the inspection's default.
deephealth::Config actuator(std::string_view service) {
  return {.URL = join("https://", service) + ".sistemas.orvante.example/" + std::string(service) +
                 "/actuator/health",
          .ExpectedString = std::string(kActuatorUp),
          .Timeout = {}};
}

}  // namespace

const std::array<std::string_view, 1> PublicIPBlocks = {kMakerPublicBlock};

const std::array<std::string_view, 8> VPNPoolBlocks = {
    "10.254.253.0/24", "10.254.250.0/24", "10.254.251.0/24", "10.254.252.0/24",
    "10.254.227.0/24", "10.254.228.0/24", "10.254.0.0/24",   "10.254.2.0/24",
};

namespace {

// "http://host[:port]/conectividade" from the server API's address; nothing
// when the address has no host.
std::string connectivityCheckURL(std::string_view serverAPI) {
  const auto scheme = serverAPI.find("://");
  if (scheme == std::string_view::npos) return {};
  const bool plain = serverAPI.substr(0, scheme) == "http";
  std::string_view authority = serverAPI.substr(scheme + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  if (!plain) {
    // The TLS port does not speak plain HTTP: the host's port 80 does.
    const auto colon = authority.rfind(':');
    if (colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
      authority = authority.substr(0, colon);
    }
  }
  if (authority.empty()) return {};
  return join(join("http://", authority), kConnectivityCheckPath);
}

}  // namespace

NetworkHealthConfig NetworkHealthTargets(std::string_view serverAPI) {
  const std::string publicHost(kMakerPublicHost);
  return {
      .PingTargets = {"10.1.1.1", "10.1.1.2", "10.1.1.40", "10.1.19.157", publicHost, "8.8.8.8"},
      .TracerouteTargets = {"10.1.1.2", "10.1.1.40", "10.1.19.157", publicHost, "8.8.8.8"},
      .PublicDNSServers = {"8.8.8.8", "1.1.1.1"},
      .InternalDNSServers = {"10.1.1.2", "10.1.1.100"},
      .PublicDomains = {"www.google.com", "portal.sistemas.orvante.example",
                        "caixapostal.sistemas.orvante.example"},
      .InternalDomains = {join("portal.", InternalSystemsDomain)},
      .PingCount = 100,
      .PreTestPingCount = 5,
      .ConnectivityCheckURL = connectivityCheckURL(serverAPI),
  };
}

const std::string& SanityCheckURL() {
  // Initialised on the first call, once even if several threads arrive together. The URL is copied
  // out of a temporary list, and the returned reference stays valid because the static outlives
  // the call.
  static const std::string url = [] {
    for (const EndpointConfig& endpoint : AppHealthEndpoints()) {
      if (endpoint.SanityCheck) return endpoint.URL;
    }
    // Reached when no entry is marked; IsSanityCheckURL treats the empty result as having no
    // sanity check.
    return std::string();
  }();
  return url;
}

bool IsSanityCheckURL(std::string_view url) {
  // Without the first test, a table with no marked entry would make an empty URL count as the
  // sanity check.
  return !SanityCheckURL().empty() && url == SanityCheckURL();
}

std::vector<EndpointConfig> AppHealthEndpoints() {
  const std::string portal(kPortal);
  // Positions matter to the tests: index 0 is the marked entry, index 8 the portal login page and
  // index 13 the plain-HTTP service. Names under ".invalid" are reserved and do not resolve in
  // public DNS, which is why the first entry is expected to fail. If several entries were marked,
  // SanityCheckURL would use the first.
  std::vector<EndpointConfig> endpoints = {
      {"https://teste-sanidade.kavrilo.invalid", true},
      {"https://www.google.com", false},
      {"https://github.com", false},
      {"https://g1.globo.com", false},
      {"https://www.microsoft.com", false},
      {"https://www.nike.com", false},
      {"https://webmail.orvante.example", false},
      {portal, false},
      {std::string(kPortalLoginPage), false},
      {portal + "/acesso/ws/ControleAcesso?wsdl", false},
      {portal + "/transparencia", false},
      {portal + "/sistemas/protocolo-web", false},
      {portal + "/assinatura/api/v1", false},
      {"http://pericia.orvante.example/ws/Integracao?wsdl", false},
      {"https://processo.tribunal.orvante.example", false},
      {"https://processo.tribunal.orvante.example/ws/Interoperabilidade?wsdl", false},
      {"https://caixapostal.sistemas.orvante.example", false},
      {"https://protocolo.sistemas.orvante.example/", false},
      {std::string(kDefaultServerAPI), false},
      {"https://www.orvante.example", false},
      {"https://delegaciavirtual.orvante.example", false},
      {"https://saude.orvante.example/", false},
      {"https://planejamento.orvante.example", false},
      {"https://www.governo.orvante.example", false},
      {"https://agencia.orvante.example/", false},
  };
  return endpoints;
}

DeepHealthConfig DeepHealthSettings(std::string_view serverAPI) {
  // Under deephealth::Run, six workers take the first six of these nine endpoints and the other
  // three wait for a free worker. Thirty hits have 29 pauses of 1500 ms between them, so one
  // endpoint spends at least 43.5 s pausing, before any request time.
  return {
      .Endpoints =
          {
              {.URL = join(serverAPI, "/healthz"),
               .ExpectedString = R"({"status":"alive"})",
               .Timeout = {}},
              {.URL = std::string(kPortalLoginPage),
               .ExpectedString = "Esqueci a senha",
               .Timeout = {}},
              actuator("caixapostal"),
              actuator("protocolo"),
              actuator("tramitacao"),
              actuator("assinatura"),
              actuator("anexos"),
              actuator("documentos"),
              actuator("suporte"),
          },
      .HitCount = 30,
      .NumWorkers = 6,
      .InterHitDelayMs = 1500,
  };
}

}  // namespace kavrilo::config
