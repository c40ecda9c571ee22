// The product's figures in the faulty worlds of scripts/simnet, against the
// ground truth that the network states for itself (`simnet status --json`):
// configured round trips, losses, hops, rates, queues and faults. Each test
// runs only the steps its world bears on, in namespaces of its own.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>

#include "simnet_world.h"

namespace kavrilo {
namespace {

using nlohmann::json;
using testing::ExpectAtLeast;
using testing::ExpectNearTruth;
using testing::LatencyTolerance;
using testing::Ms;

// Velocimetro phases long enough for a shaped link's rate to settle: a
// sender's start-up ramp on a long round trip, and the time a loss-based
// sender takes to fill a deep queue, are then small parts of the phase.
const std::vector<std::string> kShapedPhases = {"KAVRILO_VELOCIMETRO_PING_DUR=2",
                                                "KAVRILO_VELOCIMETRO_DL_DUR=10",
                                                "KAVRILO_VELOCIMETRO_UL_DUR=10"};

class FaultyWorld : public testing::SimnetWorld {};

// The public speed test's share of the ceiling it must read. Its four
// connections each send a series of requests, and each pauses between two
// for a round trip and the server's answer; with the development server
// built with sanitizers on a busy machine those pauses cost up to about 3 %
// (0.969 to 1.000 of the ceiling measured so), where the velocimetro's one
// long transfer keeps within 2 %.
constexpr double kPublicRateTolerance = 0.04;

// The velocimetro's latency is an HTTP exchange's: beside the path's round
// trip it holds the server's own time, which a development server built with
// sanitizers on a busy machine stretches by a few milliseconds.
double HttpLatencyTolerance(double roundTripMs) { return LatencyTolerance(roundTripMs) + 8; }

const json& HopNamed(const json& truth, const std::string& icmp) {
  for (const json& hop : truth["hops"]) {
    if (hop["icmp"] == icmp) return hop;
  }
  ADD_FAILURE() << "no hop whose time-exceeded is " << icmp;
  static const json none = json::object();
  return none;
}

// Where the verdict places the world's fault, with what it showed for it.
void ExpectVerdict(const json& document, const std::string& segment) {
  const json& d = document["analysis"]["diagnosis"];
  EXPECT_EQ(d["segment"], segment) << d["summary"] << "\n" << d["evidence"].dump(1);
}

// Every ping of the step that crossed the world's whole path: each average
// near the configured round trip, and all the losses together within
// binomial bounds of the configured loss (4.5 standard deviations, one
// packet of slack: a false alarm about once in a hundred thousand runs).
void ExpectPingsMatchThePath(const json& net, const json& target) {
  const double rtt = target["round_trip_ms"];
  const double p = target["loss_percent"].get<double>() / 100;
  int sent = 0, received = 0;
  for (const json& ping : net["TargetPings"]) {
    SCOPED_TRACE(ping["Target"].get<std::string>());
    sent += ping["PacketsSent"].get<int>();
    received += ping["PacketsRecv"].get<int>();
    ExpectNearTruth("ping " + ping["Target"].get<std::string>() + " ms", Ms(ping["AvgLatency"]),
                    rtt, LatencyTolerance(rtt));
  }
  ASSERT_GT(sent, 0);
  const double expected = sent * p, spread = 4.5 * std::sqrt(sent * p * (1 - p)) + 1;
  ExpectNearTruth("pings lost of " + std::to_string(sent), sent - received, expected, spread);
}

// Every traceroute reaches its target at the configured hop count, each hop
// the configured router: `silent` hops have no address, every other router
// is named (even when only one of its probes answered).
void ExpectRoutesMatchThePath(const json& net, const json& truth) {
  ASSERT_EQ(net["Traceroutes"].size(), 5u);
  const std::size_t hops = truth["target"]["ttl"];
  for (const auto& [target, trace] : net["Traceroutes"].items()) {
    SCOPED_TRACE(target);
    ASSERT_EQ(trace.size(), hops);
    for (std::size_t i = 0; i + 1 < hops; ++i) {
      const json& router = truth["hops"][i];
      SCOPED_TRACE(router["name"].get<std::string>());
      EXPECT_EQ(trace[i]["TTL"], i + 1);
      if (router["icmp"] == "silent") {
        EXPECT_EQ(trace[i]["Success"], false);
        EXPECT_EQ(trace[i]["Address"], "");
      } else {
        EXPECT_EQ(trace[i]["Success"], true);
        EXPECT_EQ(trace[i]["Address"], router["address"]);
      }
    }
    EXPECT_EQ(trace[hops - 1]["Address"], target);
    // One probe's time: the configured jitter spreads it in full.
    const json& end = truth["target"];
    ExpectNearTruth(
        "traceroute " + target + " ms", Ms(trace[hops - 1]["Latency"]), end["round_trip_ms"],
        LatencyTolerance(end["round_trip_ms"]) + 2 * end["jitter_each_way_ms"].get<double>());
  }
}

// A lossy access router: losses beyond it as configured, none before it,
// every route whole, and lookups that survive a lost datagram.
TEST_F(FaultyWorld, LossyAccessLosesWhatItIsConfiguredToLose) {
  Up("lossy", "lossy-access");
  if (IsSkipped() || HasFatalFailure()) return;
  const json document = RunSteps("2");
  ASSERT_TRUE(document.is_object()) << run_.stderrText;
  const json& net = document["report"]["network_health"];
  const json& gateway = truth_["hops"][0];

  EXPECT_EQ(net["GatewayPing"]["PacketLossPercent"], 0);  // nothing forwarded on the way
  ExpectNearTruth("gateway ping ms", Ms(net["GatewayPing"]["AvgLatency"]), gateway["round_trip_ms"],
                  LatencyTolerance(gateway["round_trip_ms"]));
  ASSERT_EQ(net["TargetPings"].size(), 6u);
  ExpectPingsMatchThePath(net, truth_["target"]);
  ExpectRoutesMatchThePath(net, truth_);
  EXPECT_EQ(net["DNSQueries"].size(), 3u * 2 + 4u * 2);
  for (const json& q : net["DNSQueries"]) {
    EXPECT_EQ(q["Error"], "") << q["Domain"] << " via " << q["Server"];
  }
  ExpectVerdict(document, "acesso_internet");
}

// A hop that never sends time-exceeded and one that answers only the first
// of the probes sent to it at once.
TEST_F(FaultyWorld, SilentAndRateLimitedHopsShowAsTheyAre) {
  Up("silent", "icmp-silent-hop");
  if (IsSkipped() || HasFatalFailure()) return;
  const json document = RunSteps("2");
  ASSERT_TRUE(document.is_object()) << run_.stderrText;
  const json& net = document["report"]["network_health"];
  HopNamed(truth_, "silent");
  HopNamed(truth_, "limited");
  ExpectRoutesMatchThePath(net, truth_);
  ExpectPingsMatchThePath(net, truth_["target"]);
}

// A narrow home line with a deep queue: both speed tests read its ceiling,
// the idle latency the path's round trip, the loaded latency the queue.
TEST_F(FaultyWorld, BufferbloatShowsTheCeilingAndTheQueue) {
  Up("bloat", "bufferbloat");
  if (IsSkipped() || HasFatalFailure()) return;
  const json document = RunSteps("4,6", kShapedPhases);
  ASSERT_TRUE(document.is_object()) << run_.stderrText;
  const json& report = document["report"];
  const json& bottleneck = truth_["bottleneck"];
  ASSERT_TRUE(bottleneck.is_object());
  const double ceiling = bottleneck["tcp_payload_mbit"];
  const double queue = bottleneck["queue_delay_ms"];
  const double rtt = truth_["target"]["round_trip_ms"];

  const json& speed = report["public_velocimetro_result"]["speed"];
  ExpectNearTruth("velocimetro idle ms", speed["PingMs"], rtt, HttpLatencyTolerance(rtt));
  ExpectNearTruth("velocimetro download Mbit/s", speed["DownloadMbps"], ceiling, 0.02 * ceiling);
  // Right after the download, whose backlog still fills the queue.
  ExpectNearTruth("velocimetro upload Mbit/s", speed["UploadMbps"], ceiling, 0.02 * ceiling);
  ExpectAtLeast("velocimetro loaded latency (download) ms", speed["LoadedLatencyDownloadMs"],
                0.7 * queue);
  ExpectAtLeast("velocimetro loaded latency (upload) ms", speed["LoadedLatencyUploadMs"],
                0.7 * queue);

  const json& pub = report["public_speedtest_result"];
  EXPECT_FALSE(pub.contains("error")) << pub.value("error", "");
  ExpectNearTruth("public download Mbit/s", pub["download_mbps"], ceiling,
                  kPublicRateTolerance * ceiling);
  ExpectNearTruth("public upload Mbit/s", pub["upload_mbps"], ceiling,
                  kPublicRateTolerance * ceiling);
  ExpectVerdict(document, "acesso_internet");
}

// A far line: at a 60 ms round trip neither a connection's handshake nor its
// request may count as transfer time.
TEST_F(FaultyWorld, LongPathReadsTheCeilingBothWays) {
  Up("long", "long-path");
  if (IsSkipped() || HasFatalFailure()) return;
  const json document = RunSteps("4,6", kShapedPhases);
  ASSERT_TRUE(document.is_object()) << run_.stderrText;
  const json& report = document["report"];
  const double ceiling = truth_["bottleneck"]["tcp_payload_mbit"];
  const double rtt = truth_["target"]["round_trip_ms"];
  ASSERT_GE(rtt, 60);
  const json& speed = report["public_velocimetro_result"]["speed"];
  ExpectNearTruth("velocimetro idle ms", speed["PingMs"], rtt, HttpLatencyTolerance(rtt));
  ExpectNearTruth("velocimetro download Mbit/s", speed["DownloadMbps"], ceiling, 0.02 * ceiling);
  ExpectNearTruth("velocimetro upload Mbit/s", speed["UploadMbps"], ceiling, 0.02 * ceiling);
  const json& pub = report["public_speedtest_result"];
  ExpectNearTruth("public download Mbit/s", pub["download_mbps"], ceiling,
                  kPublicRateTolerance * ceiling);
  ExpectNearTruth("public upload Mbit/s", pub["upload_mbps"], ceiling,
                  kPublicRateTolerance * ceiling);
}

// Packets above 1400 bytes vanish without a word: pings and lookups pass,
// a plain-HTTP page small enough passes (its connection set up in no less
// than one round trip), and every HTTPS handshake, whose certificates fill full-size
// packets, stalls until the request's time-out.
TEST_F(FaultyWorld, PathMtuBlackHoleStallsLargePacketsOnly) {
  Up("pmtu", "pmtu-blackhole");
  if (IsSkipped() || HasFatalFailure()) return;
  ASSERT_EQ(truth_["path_mtu"], 1400);
  ASSERT_EQ(truth_["frag_needed_dropped"], true);
  const json document = RunSteps("2,3");
  ASSERT_TRUE(document.is_object()) << run_.stderrText;
  const json& report = document["report"];
  const json& net = report["network_health"];
  ExpectPingsMatchThePath(net, truth_["target"]);
  for (const json& q : net["DNSQueries"]) EXPECT_EQ(q["Error"], "") << q["Domain"];

  const double rtt = truth_["target"]["round_trip_ms"];
  for (const json& e : report["application_health"]) {
    const std::string url = e["URL"];
    SCOPED_TRACE(url);
    if (e["IsSanityCheck"] == true) continue;
    if (url.starts_with("http://")) {
      EXPECT_EQ(e["Status"], "200 OK") << e["Error"];
      // Set up while 24 TLS handshakes start at once: on a busy machine
      // their processor time delays it, so only its floor is the path's.
      ExpectAtLeast("TCP connection ms", Ms(e["TCPConnection"]), rtt - LatencyTolerance(rtt));
      EXPECT_LT(Ms(e["TCPConnection"]), 1000) << "a handshake datagram was lost";
    } else {
      EXPECT_EQ(e["Status"], "DOWN");
      EXPECT_NE(e["Error"].get<std::string>().find("timed out"), std::string::npos) << e["Error"];
    }
  }
}

// An error text without the names it quotes, so that the wordings of two
// lookups can be compared.
std::string Wording(std::string text, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    for (auto at = text.find(name); at != std::string::npos; at = text.find(name)) {
      text.replace(at, name.size(), "*");
    }
  }
  return text;
}

// Each resolver's own fault, each told apart: the lost first datagram and
// the silent AAAA cost no lookup; SERVFAIL, REFUSED, no answer and a closed
// port each fail with their own text, the unanswered ones after the limit
// and the others at once.
TEST_F(FaultyWorld, ResolverFaultsAreToldApart) {
  Up("dns", "dns-faults");
  if (IsSkipped() || HasFatalFailure()) return;
  const json document = RunSteps("2");
  ASSERT_TRUE(document.is_object()) << run_.stderrText;
  const json& faults = truth_["resolver_faults"];
  ASSERT_EQ(faults.size(), 6u);
  std::map<std::string, std::set<std::string>> errorsByFault;
  int seen = 0;
  for (const json& q : document["report"]["network_health"]["DNSQueries"]) {
    const std::string server = q["Server"];
    SCOPED_TRACE(q["Domain"].get<std::string>() + " via " + server);
    ASSERT_TRUE(faults.contains(server));
    const std::string fault = faults[server];
    const double ms = Ms(q["LookupTime"]);
    ++seen;
    if (fault == "drop-first" || fault == "no-aaaa") {
      EXPECT_EQ(q["Error"], "");
      EXPECT_FALSE(q["Addresses"].empty());
      if (fault == "no-aaaa") {
        EXPECT_LT(ms, 2500) << "the A answer was held back";
      }
      continue;
    }
    EXPECT_NE(q["Error"], "");
    errorsByFault[fault].insert(Wording(q["Error"], {q["Domain"], server}));
    if (fault == "silent") {
      EXPECT_GT(ms, 1000);
    } else {
      EXPECT_LT(ms, 1000) << "an answer (or port unreachable) came at once";
    }
  }
  EXPECT_EQ(seen, 3 * 2 + 4 * 2 + 4 * 2);  // public pairs, internal pairs, two more system servers
  ASSERT_EQ(errorsByFault.size(), 4u);
  std::set<std::string> texts;
  for (const auto& [fault, errors] : errorsByFault) {
    EXPECT_EQ(errors.size(), 1u) << fault << " has more than one wording";
    texts.insert(errors.begin(), errors.end());
  }
  EXPECT_EQ(texts.size(), 4u) << "two faults share a wording";
  ExpectVerdict(document, "dns");
}

// A guest network's portal: every plain-HTTP request is answered by the
// gateway (one short round trip away), every HTTPS connection refused, and
// nothing reaches the real servers.
TEST_F(FaultyWorld, CaptivePortalAnswersForEveryPlainSite) {
  Up("portal", "captive-portal");
  if (IsSkipped() || HasFatalFailure()) return;
  ASSERT_TRUE(truth_["portal"].is_object());
  // Step 2 too: its plain-HTTP check is what tells a portal from failing sites.
  const json document = RunSteps("2,3");
  ASSERT_TRUE(document.is_object()) << run_.stderrText;
  const double gatewayRtt = truth_["hops"][0]["round_trip_ms"];
  for (const json& e : document["report"]["application_health"]) {
    const std::string url = e["URL"];
    SCOPED_TRACE(url);
    if (e["IsSanityCheck"] == true) continue;
    if (url.starts_with("http://")) {
      EXPECT_EQ(e["Status"], "200 OK") << e["Error"];
      ExpectNearTruth("TCP connection to the portal ms", Ms(e["TCPConnection"]), gatewayRtt,
                      LatencyTolerance(gatewayRtt));
    } else {
      EXPECT_EQ(e["Status"], "DOWN");
      EXPECT_NE(e["Error"].get<std::string>().find("Failed to connect"), std::string::npos)
          << e["Error"];
    }
  }
  EXPECT_EQ(StateFile("devserver.log"), "") << "a request got past the portal";
  EXPECT_EQ(document["report"]["network_health"]["Interception"]["Verdict"], "portal_cativo");
  ExpectVerdict(document, "rede_local");
}

// Nothing leaves but through the proxy: the quick health check, which never
// uses one, reaches nothing; the deep inspection, which takes the
// environment's proxy, reaches everything, and the proxy saw it.
TEST_F(FaultyWorld, ProxyOnlyNetworkReachesOnlyThroughTheProxy) {
  Up("proxy", "proxy-only");
  if (IsSkipped() || HasFatalFailure()) return;
  ASSERT_TRUE(truth_["proxy"].is_object());
  const json document = RunSteps("3,7");
  ASSERT_TRUE(document.is_object()) << run_.stderrText;
  for (const json& e : document["report"]["application_health"]) {
    EXPECT_EQ(e["Status"], "DOWN") << e["URL"];
  }
  const json& deep = document["analysis"]["deep_health_analysis"];
  ASSERT_EQ(deep.size(), 9u);
  for (const json& a : deep) {
    EXPECT_EQ(a["successful_hits"], 30) << a["url"] << " " << a.value("failure_summary", "");
  }
  const std::string proxyLog = StateFile("proxy.err");
  EXPECT_NE(proxyLog.find("CONNECT kavrilo.sistemas.orvante.example:443"), std::string::npos)
      << proxyLog.substr(0, 500);
}

// The maker's services struggle: a busy velocimetro gives a zero download,
// the status page is down, and the upload gets through on its third try.
TEST_F(FaultyWorld, DegradedVendorServicesLeaveTheirMarks) {
  Up("vendor", "vendor-degraded");
  if (IsSkipped() || HasFatalFailure()) return;
  ASSERT_EQ(truth_["misbehaviours"].size(), 3u);
  const json document = RunSteps("4", {}, /*upload=*/true);
  ASSERT_TRUE(document.is_object()) << run_.stderrText;
  const json& report = document["report"];
  EXPECT_EQ(report["public_velocimetro_result"]["speed"]["DownloadMbps"], 0);
  for (const json& s : document["status_page"]) {
    EXPECT_EQ(s["error"], "status page retornou HTTP 503");
  }
  const std::string& log = run_.stderrText;
  EXPECT_NE(log.find("Falha no envio (Tentativa 2/4): servidor ocupado ou instável (503)"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("Tentativa 3/4"), std::string::npos);
  EXPECT_TRUE(report.contains("public_id"));
  ExpectVerdict(document, "servicos");
}

}  // namespace
}  // namespace kavrilo
