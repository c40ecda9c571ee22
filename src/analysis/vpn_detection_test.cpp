/*
 * Checks analyzeVPN from the outside: the likelihood, the verdict, the status and the exact
 * sentences for hand-made evidence. Inputs owns the data and hands it over by reference, and its
 * iface and route helpers can be chained to build a case in one line. Because weak scores are
 * dropped to 0, the tests for single signals add a second, known finding and read the signal from
 * the difference in likelihood. Separate tests cover the order of the sentences and the direct
 * access shortcut that bypasses scoring.
 */
#include "analysis/vpn_detection.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "config/deployment.h"

namespace kavrilo::analysis {
namespace {

using std::chrono::milliseconds;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Repeats the sentence in full on purpose: a changed wording in the report must fail here.
const std::string kDiscarded =
    "VPN Descartada: Probabilidade baixa ou evidência única insuficiente (Considerado Falso "
    "Positivo).";
// An address inside the maker's public block.
const std::string kGovernmentIP = "198.18.1.1";

// The seven inputs, owned, with nothing in them unless a case adds it.
struct Inputs {
  json::List<nethealth::RouteEntry> routes;
  json::List<nethealth::InterfaceInfo> interfaces;
  json::List<nethealth::PingResult> pings;
  std::string speedtestIP;
  json::Map<json::List<nethealth::TraceHop>> traceroutes;
  std::string estadualIP;
  std::string internetIP;

  // VPNEvidence holds references only, so the members have to live in this object during the call.
  // The braces list them in the order VPNEvidence declares them, which must be kept as several
  // have the same type.
  report::VPNAnalysisResult analyze() const {
    return analyzeVPN(
        {routes, interfaces, pings, speedtestIP, traceroutes, estadualIP, internetIP});
  }
  // The list is created on first use only; a second emplace would throw away the interfaces added
  // before. Returning the object itself allows chaining.
  Inputs& iface(std::string name, std::vector<std::string> addresses = {}) {
    if (!interfaces) interfaces.emplace();
    interfaces->push_back({.Name = std::move(name), .IPAddresses = std::move(addresses)});
    return *this;
  }
  Inputs& route(std::string destination, std::string interface) {
    if (!routes) routes.emplace();
    routes->push_back({.Destination = std::move(destination), .Interface = std::move(interface)});
    return *this;
  }
};

TEST(VPNDetection, NoEvidence) {
  // The address is private but outside the pool and the name matches no tunnel pattern, so there
  // are no findings, and Factors is absent rather than empty.
  auto r = Inputs{}.iface("eth0", {"192.168.0.10/24"}).analyze();
  EXPECT_FALSE(r.IsDetected);
  EXPECT_EQ(r.Likelihood, 0);
  EXPECT_FALSE(r.Factors);
  EXPECT_EQ(r.Status, report::kStatusGood);
}

TEST(VPNDetection, ScoresAndDiscards) {
  struct Case {
    const char* name;
    Inputs in;
    int64_t likelihood;
    std::string status;
    // Counts the sentences in the report, including the one about a discarded VPN. One discarded
    // finding therefore gives 2.
    size_t factors;
  };
  Inputs oneTunnel;
  oneTunnel.iface("utun3");
  Inputs twoTunnels;
  // "FortiNet SSL VPN" matches both fortinet and vpn but counts once, and eth0 not at all, so the
  // total is 40 + 40 = 80.
  twoTunnels.iface("utun3").iface("eth0").iface("FortiNet SSL VPN");
  // Worth 80 points, which is above the 70 a single finding needs, so it is kept without support.
  Inputs estadualFromPool{.estadualIP = "10.254.253.9"};
  Inputs poolInterface;
  // 30 points pass the limit for weak scores but fall to the rule for single findings.
  poolInterface.iface("eth0", {"10.254.250.7/24"});
  // Adding the government address brings a second finding and 30 + 20 = 50 points, enough to be
  // kept but short of detection. No velocimetro address is set, so direct access cannot apply.
  Inputs poolInterfaceAndGovernmentIP{.speedtestIP = kGovernmentIP};
  poolInterfaceAndGovernmentIP.iface("eth0", {"10.254.250.7/24"});
  Inputs genericRoute;
  // The tunnel name appears only in the route, not in the interface list, so it earns no interface
  // points and the score is just 10.
  genericRoute.route("Default (0.0.0.0)", "en0").route("192.168.50.0/24", "utun1");
  // The observed address lies in the pool, which rules out direct access despite the government's
  // public address and lets the scoring run.
  Inputs everything{.speedtestIP = kGovernmentIP, .estadualIP = "10.254.0.3"};
  everything.iface("tun0", {"10.254.2.5/24"}).iface("wg-vpn");

  const Case cases[] = {
      {"one tunnel interface is discarded", oneTunnel, 0, std::string(report::kStatusGood), 2},
      {"two tunnel interfaces", twoTunnels, 80, std::string(report::kStatusWarning), 2},
      {"state velocimetro from the pool alone is kept", estadualFromPool, 80,
       std::string(report::kStatusWarning), 1},
      {"pool interface address alone is discarded", poolInterface, 0,
       std::string(report::kStatusGood), 2},
      {"pool address and government address", poolInterfaceAndGovernmentIP, 50,
       std::string(report::kStatusInfo), 2},
      {"generic split route alone is below 30", genericRoute, 0, std::string(report::kStatusGood),
       2},
      // 40 + 40 + 20 + 30 + 80 = 210, capped.
      {"capped at 100", everything, 100, std::string(report::kStatusWarning), 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = c.in.analyze();
    EXPECT_EQ(r.Likelihood, c.likelihood);
    EXPECT_EQ(r.IsDetected, c.likelihood >= 65);
    EXPECT_EQ(r.Status, c.status);
    ASSERT_TRUE(r.Factors);
    EXPECT_EQ(r.Factors->size(), c.factors);
    // A likelihood of 0 in this table means the score was discarded, so the explanation must close
    // the list.
    if (c.likelihood == 0) {
      EXPECT_EQ(r.Factors->back(), kDiscarded);
    }
  }
}

TEST(VPNDetection, SentencesInTheOrderFound) {
  Inputs in{.speedtestIP = kGovernmentIP, .estadualIP = "10.254.228.1"};
  // The link-local address is passed over, and the sentence expected below names the pool address
  // without its prefix.
  in.iface("tun0", {"fe80::1/64", "10.254.253.010/24", "10.254.253.10/24"});
  // Only the last ping qualifies: the first lost every packet and the second is exactly at 100 ms,
  // not above it. The 101.9 ms of the third appear as 101 in the sentence.
  in.pings = std::vector<nethealth::PingResult>{
      {.Target = "10.1.1.1", .PacketLossPercent = 100, .AvgLatency = milliseconds(500)},
      {.Target = "10.1.1.2", .PacketLossPercent = 0, .AvgLatency = milliseconds(100)},
      {.Target = "172.16.0.9",
       .PacketLossPercent = 0,
       .AvgLatency = std::chrono::microseconds(101900)},
  };
  in.traceroutes.emplace();
  (*in.traceroutes)["10.1.1.2"] =
      std::vector<nethealth::TraceHop>{{.TTL = 1, .Address = "192.168.0.1", .Success = true},
                                       {.TTL = 2, .Address = "10.1.1.2", .Success = true}};
  (*in.traceroutes)["8.8.8.8"] =
      std::vector<nethealth::TraceHop>{{.TTL = 1, .Address = "8.8.8.8", .Success = true}};
  in.route("0.0.0.0/0", "eth0")
      .route("172.20.0.0/16", "tun0")
      .route("10.8.0.0/16", "tun0")
      .route("192.168.9.0/24", "tun0");

  // The matcher below compares the complete list in order, so an additional, missing or moved
  // sentence fails. The points add up to 260 and show the cap again.
  auto r = in.analyze();
  ASSERT_TRUE(r.Factors);
  EXPECT_THAT(
      *r.Factors,
      ElementsAre("Interface suspeita encontrada: tun0",
                  "Rota Split-Tunneling genérica detectada (ex: 172.20.0.0/16)",
                  "Rota Split-Tunneling para Rede Corporativa (10.x): 10.8.0.0/16 via tun0",
                  "IP Público (198.18.1.1) pertence à rede do Governo (Possível VPN Full "
                  "ou Acesso Direto não confirmado)",
                  "Acesso direto à rede interna: 10.1.1.2 em 2 saltos",
                  "Latência alta para rede interna (172.16.0.9: 101ms) sugere encapsulamento",
                  "Interface com IP de VPN da ORVANTE: tun0 (10.254.253.10)",
                  "Conexão na Rede Estadual originada de IP Pool VPN ORVANTE: 10.254.228.1"));
  // 40 + 40 + 10 + 20 + 30 + 10 + 30 + 80
  EXPECT_EQ(r.Likelihood, 100);
}

TEST(VPNDetection, SplitTunnelRoutes) {
  struct Case {
    const char* name;
    std::vector<nethealth::RouteEntry> routes;
    int64_t points;  // with one tunnel interface (40) alongside, so nothing is discarded
  };
  // Shortens the rows to destination and interface, the two members of a route that the detection
  // reads.
  const auto r = [](std::string d, std::string i) {
    return nethealth::RouteEntry{.Destination = std::move(d), .Interface = std::move(i)};
  };
  const Case cases[] = {
      {"no default route", {r("10.8.0.0/16", "tun9")}, 0},
      {"default route without interface", {r("Default (0.0.0.0)", ""), r("10.8.0.0", "tun9")}, 0},
      {"only the first default route counts",
       {r("default", "x"), r("Default (0.0.0.0)", "tun9"), r("0.0.0.0", "en0"),
        r("10.8.0.0", "tun9")},
       0},
      {"same interface as the default route", {r("0.0.0.0", "en0"), r("10.8.0.0", "en0")}, 0},
      {"corporate route", {r("0.0.0.0", "en0"), r("10.8.0.0/16", "tun9")}, 40},
      {"surrounding spaces are trimmed", {r("0.0.0.0", "en0"), r(" 10.8.0.0 /16", "tun9")}, 40},
      {"host routes are skipped",
       {r("0.0.0.0", "en0"), r("10.8.0.1/32", "tun9"), r("10.8.0.2 255.255.255.255", "tun9")},
       0},
      {"docker is a virtual machine", {r("0.0.0.0", "en0"), r("10.8.0.0/16", "docker0")}, 0},
      {"vmnet8 is examined", {r("0.0.0.0", "en0"), r("10.8.0.0/16", "vmnet8")}, 40},
      {"WSL in upper case", {r("0.0.0.0", "en0"), r("172.17.0.0/16", "vEthernet (WSL)")}, 0},
      {"abbreviated destinations are no address", {r("0.0.0.0", "en0"), r("10/8", "tun9")}, 0},
      {"generic only, once",
       {r("0.0.0.0", "en0"), r("172.16.1.0", "tun9"), r("192.168.2.0", "tun9")},
       10},
      {"first corporate route ends the scan",
       {r("0.0.0.0", "en0"), r("10.8.0.0", "tun9"), r("10.9.0.0", "tun9"),
        r("192.168.2.0", "tun9")},
       40},
      {"generic before corporate adds both",
       {r("0.0.0.0", "en0"), r("192.168.2.0", "tun9"), r("10.9.0.0", "tun9")},
       50},
      {"public destinations are not private", {r("0.0.0.0", "en0"), r("8.8.8.0", "tun9")}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Inputs in;
    // Gives 40 points and one sentence. With no points from the routes this is a lone finding and
    // drops to 0; a generic route lifts it to 50 with two findings, so even 10 points become
    // visible.
    in.iface("utun0");
    in.routes = c.routes;
    auto result = in.analyze();
    // A lone interface (40 points) is discarded; anything more is kept.
    EXPECT_EQ(result.Likelihood, c.points == 0 ? 0 : 40 + c.points);
  }
}

TEST(VPNDetection, ShortTracerouteAndSlowPingQualify) {
  struct Case {
    const char* name;
    std::string target;
    std::vector<nethealth::TraceHop> hops;
    bool counts;
  };
  // A hop without an address or a successful answer, as left by a router that does not reply.
  const nethealth::TraceHop silent{.TTL = 1};
  const auto hop = [](std::string a) {
    return nethealth::TraceHop{.TTL = 1, .Address = std::move(a), .Success = true};
  };
  // Four hops are the most that count. The silent ones are included in that number, so a fifth
  // entry disqualifies the trace even though the target answered.
  const Case cases[] = {
      {"one hop", "10.1.1.2", {hop("10.1.1.2")}, true},
      {"four hops", "172.16.5.5", {silent, silent, silent, hop("172.16.5.5")}, true},
      {"five hops", "10.1.1.2", {silent, silent, silent, silent, hop("10.1.1.2")}, false},
      {"last hop silent", "10.1.1.2", {hop("10.1.1.2"), silent}, false},
      {"last hop elsewhere", "10.1.1.2", {hop("10.1.1.9")}, false},
      {"not internal", "8.8.8.8", {hop("8.8.8.8")}, false},
      {"172.17 is not internal here", "172.17.0.1", {hop("172.17.0.1")}, false},
      {"no hops", "10.1.1.2", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Inputs in{.estadualIP = "10.254.253.1"};  // 80, so nothing is discarded
    in.traceroutes.emplace();
    (*in.traceroutes)[c.target] = c.hops;
    // 80 + 30 = 110 is capped at 100; a trace that does not count leaves the 80 of the pool
    // address.
    EXPECT_EQ(in.analyze().Likelihood, c.counts ? 100 : 80);
  }

  const auto p = [](std::string target, double loss, base::Duration avg) {
    return nethealth::PingResult{
        .Target = std::move(target), .PacketLossPercent = loss, .AvgLatency = avg};
  };
  struct PingCase {
    const char* name;
    nethealth::PingResult ping;
    bool counts;
  };
  // Losing 99 % still leaves a measured mean and counts, while a target that lost everything does
  // not. The 100.9 ms row shows that fractions are dropped before the comparison.
  const PingCase pings[] = {
      {"101 ms", p("10.1.1.1", 0, milliseconds(101)), true},
      {"100.9 ms counts as 100", p("10.1.1.1", 0, std::chrono::microseconds(100900)), false},
      {"all lost", p("10.1.1.1", 100, milliseconds(500)), false},
      {"99 % lost", p("10.1.1.1", 99, milliseconds(500)), true},
      {"not internal", p("8.8.8.8", 0, milliseconds(500)), false},
  };
  for (const auto& c : pings) {
    SCOPED_TRACE(c.name);
    Inputs in{.estadualIP = "10.254.253.1"};
    in.pings = std::vector{c.ping};
    // A slow ping adds 10 to the 80 points, which stays under the cap, so the exact weight is
    // checked here.
    EXPECT_EQ(in.analyze().Likelihood, c.counts ? 90 : 80);
  }
}

TEST(VPNDetection, DirectAccessWinsOverEverything) {
  struct Case {
    const char* name;
    std::string internetIP, estadualIP;
    bool direct;
  };
  const Case cases[] = {
      {"internet velocimetro address", "10.20.0.5", "", true},
      {"state address used when the internet one is empty", "", "10.20.0.5", true},
      {"internet address preferred", "203.0.113.1", "10.20.0.5", false},
      {"inside the pool is a VPN", "10.254.251.3", "", false},
      {"not internal", "192.168.1.1", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Inputs in{.speedtestIP = kGovernmentIP, .estadualIP = c.estadualIP, .internetIP = c.internetIP};
    // Two tunnel interfaces are worth 80 points and would be a detection by themselves, so a
    // likelihood of 0 proves that the scoring was bypassed.
    in.iface("utun0").iface("tun1");
    auto r = in.analyze();
    ASSERT_TRUE(r.Factors);
    if (c.direct) {
      EXPECT_EQ(r.Likelihood, 0);
      EXPECT_FALSE(r.IsDetected);
      EXPECT_EQ(r.Status, report::kStatusGood);
      EXPECT_THAT(*r.Factors,
                  ElementsAre("Acesso Físico/Direto à Rede Metro Detectado.",
                              "IP Público Orvante (198.18.1.1) + IP Interno Metro (10.20.0.5) fora "
                              "do Pool VPN.",
                              "Ignorando interfaces virtuais (WSL/VirtualBox) devido à confirmação "
                              "de rede física."));
    } else {
      // An interface sentence in front shows that the normal scoring ran instead of the shortcut.
      EXPECT_THAT(r.Factors->front(), HasSubstr("Interface suspeita"));
    }
  }

  // Without the government's public address there is no direct access.
  Inputs notGovernment{.speedtestIP = "203.0.113.9", .internetIP = "10.20.0.5"};
  // An internal Internet address earns no points by itself; it is only read for the direct access
  // check, so nothing at all is reported.
  EXPECT_FALSE(notGovernment.analyze().Factors);
}

}  // namespace
}  // namespace kavrilo::analysis
