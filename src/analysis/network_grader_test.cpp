/*
 * Checks the ping, target and DNS grading with tables of inputs and the exact grade expected, then
 * tests the order in which gradeNetwork fills its results. The tables cover both sides of the
 * latency limits, loss that beats a good latency, and targets whose address only resembles a state
 * one. The ping and lookup helpers fix the fields a case does not vary, and gradeAll runs the
 * whole of gradeNetwork on partly filled input.
 */
#include "analysis/network_grader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "analysis/dns_grader.h"
#include "config/deployment.h"

namespace kavrilo::analysis {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

const std::string kGood(report::kStatusGood);
const std::string kWarn(report::kStatusWarning);
const std::string kBad(report::kStatusBad);
const std::string kInfo(report::kStatusInfo);
const std::string kReachable(report::kStatusReachable);
const std::string kUnreachable(report::kStatusUnreachable);
const std::string kDivergence(report::kStatusDivergence);

// A non-zero packet count keeps gradeGatewayPing from taking the result for one without a counted
// request.
nethealth::PingResult ping(std::string target, double loss, base::Duration avg) {
  return {.Target = std::move(target),
          .PacketsSent = 100,
          .PacketLossPercent = loss,
          .AvgLatency = avg};
}

// The speed test results stay empty, since the grades checked here come from network alone.
report::AnalysisResults gradeAll(const nethealth::NetworkHealth& network) {
  report::AnalysisResults results;
  gradeNetwork(network, {}, {}, {}, results);
  return results;
}

TEST(NetworkGrader, GatewayPing) {
  struct Case {
    const char* name;
    nethealth::PingResult ping;
    std::string want;
  };
  // The second case leaves PacketsSent at its default to reach the no-request branch. 4990 µs
  // truncates to 4 ms and stays good, while 19900 µs truncates to 19 ms, under the bad limit
  // reached at 20. Loss of 0.5 % is bad even at 1 ms, as the gateway has no tolerance.
  const Case cases[] = {
      {"no gateway found", ping("", 0, milliseconds(1)), kInfo},
      // What runGatewayPingTest leaves when ping printed no summary it read.
      {"summary not read", {.Target = "192.168.0.1"}, kInfo},
      {"fast", ping("192.168.0.1", 0, microseconds(4990)), kGood},
      {"5 ms", ping("192.168.0.1", 0, milliseconds(5)), kWarn},
      {"19.9 ms counts as 19", ping("192.168.0.1", 0, microseconds(19900)), kWarn},
      {"20 ms", ping("192.168.0.1", 0, milliseconds(20)), kBad},
      {"any loss", ping("192.168.0.1", 0.5, milliseconds(1)), kBad},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(gradeGatewayPing(c.ping), c.want);
  }
}

TEST(NetworkGrader, TargetPing) {
  struct Case {
    const char* name;
    double loss;
    base::Duration avg;
    std::string want;
  };
  // Targets are judged more loosely than the gateway: 2 % loss passes and 2.01 % warns, and 399.9
  // ms counts as 399, one short of bad. At 50 % loss the 1 ms latency is not looked at.
  const Case cases[] = {
      {"2 % is tolerated", 2, milliseconds(150), kGood},
      {"2.01 %", 2.01, milliseconds(150), kWarn},
      {"loss wins over a good latency", 50, milliseconds(1), kWarn},
      {"everything lost", 100, base::Duration::zero(), kBad},
      {"199.9 ms counts as 199", 0, microseconds(199900), kGood},
      {"200 ms", 0, milliseconds(200), kWarn},
      {"399.9 ms", 0, microseconds(399900), kWarn},
      {"400 ms", 0, milliseconds(400), kBad},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // gradeTargetPing does not read the target, so one address serves all cases.
    EXPECT_EQ(gradeTargetPing(ping("10.1.1.1", c.loss, c.avg)), c.want);
  }
}

TEST(NetworkGrader, TargetsAreClassedByTheirText) {
  struct Case {
    const char* name;
    std::vector<nethealth::PingResult> pings;
    // Expected InternetPingStatus, RedeEstadualPingStatus and EstadualConnectivityStatus, in this
    // order.
    std::string internet, estadualPing, connectivity;
  };
  const std::string makerHost(config::kMakerPublicHost);
  const Case cases[] = {
      {"no targets", {}, kGood, kUnreachable, kUnreachable},
      {"internet targets only",
       {ping("8.8.8.8", 0, milliseconds(10)), ping("1.1.1.1", 0, milliseconds(250)),
        ping(makerHost, 0, milliseconds(20))},
       kWarn,
       kUnreachable,
       kUnreachable},
      {"the maker's host counts as internet",
       {ping(makerHost, 100, {})},
       kBad,
       kUnreachable,
       kUnreachable},
      {"other targets are ignored",
       {ping("9.9.9.9", 100, {}), ping("10.1.10.5", 100, {}), ping("10.1.190.1", 100, {})},
       kGood,
       kUnreachable,
       kUnreachable},
      {"one state target answers",
       {ping("10.1.1.1", 100, {}), ping("10.1.19.157", 0, milliseconds(10))},
       kGood,
       kBad,
       kReachable},
      {"state targets all lost",
       {ping("10.1.1.1", 100, {}), ping("10.1.1.2", 100, {})},
       kGood,
       kUnreachable,
       kUnreachable},
      // Reachability is judged by the grades: a state network that answers
      // only at 400 ms or more counts as unreachable.
      {"state targets all bad by latency",
       {ping("10.1.1.40", 0, milliseconds(450)), ping("10.1.1.1", 100, {})},
       kGood,
       kUnreachable,
       kUnreachable},
      {"one state target under 400 ms",
       {ping("10.1.1.40", 0, milliseconds(450)), ping("10.1.1.1", 0, microseconds(399900))},
       kGood,
       kBad,
       kReachable},
      {"worst answering grade", {ping("10.1.1.1", 3, milliseconds(10))}, kGood, kWarn, kReachable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = gradeAll({.TargetPings = c.pings});
    EXPECT_EQ(r.InternetPingStatus, c.internet);
    EXPECT_EQ(r.RedeEstadualPingStatus, c.estadualPing);
    EXPECT_EQ(r.EstadualConnectivityStatus, c.connectivity);
    // Stays empty, because gradeNetwork writes this field only when EstadualDivergency is set.
    EXPECT_EQ(r.EstadualDivergencyStatus, "");
  }
}

// The defaults make a successful lookup of an outside name; a case about failures gives the error
// text, and one about internal names the domain too.
nethealth::DNSQueryResult lookup(std::string server, base::Duration time, std::string error = "",
                                 std::string domain = "www.example.com") {
  return {.Domain = std::move(domain),
          .Server = std::move(server),
          .LookupTime = time,
          .Error = std::move(error)};
}

TEST(DNSGrader, GroupsByServer) {
  struct Case {
    const char* name;
    std::vector<nethealth::DNSQueryResult> queries;
    std::string connectivity;
    DNSGrades want;
  };
  const auto ms = [](int n) { return base::Duration(milliseconds(n)); };
  const std::string internal = "portal." + std::string(config::InternalSystemsDomain);
  // Expected grades stand in the order state, public, system. One failure beside successes warns,
  // while a group with nothing but failures is bad. The failing internal name is left out both
  // when unreachable and on a divergence, so alone it grades as info; the bare domain has no dot
  // before it and its failure counts as bad.
  const Case cases[] = {
      {"no lookups", {}, kReachable, {kInfo, kInfo, kInfo}},
      {"one of three state lookups failed",
       {lookup("10.1.1.2", ms(5)), lookup("10.1.1.100", ms(5), "timeout"),
        lookup("10.1.1.2", ms(5))},
       kReachable,
       {kWarn, kInfo, kInfo}},
      {"all state lookups failed",
       {lookup("10.1.1.2", ms(5), "x"), lookup("10.1.1.100", ms(5), "y")},
       kReachable,
       {kBad, kInfo, kInfo}},
      {"exactly 200 ms is not slow",
       {lookup("8.8.8.8", ms(200)), lookup("1.1.1.1", ms(3))},
       kReachable,
       {kInfo, kGood, kInfo}},
      {"just over 200 ms is slow",
       {lookup("8.8.8.8", ms(200) + base::Duration(1))},
       kReachable,
       {kInfo, kWarn, kInfo}},
      {"other servers are the system's",
       {lookup("192.168.0.1", ms(300))},
       kReachable,
       {kInfo, kInfo, kWarn}},
      {"internal name failing off the state network is left out",
       {lookup("127.0.0.53", ms(5)), lookup("127.0.0.53", ms(5), "NXDOMAIN", internal)},
       kUnreachable,
       {kInfo, kInfo, kGood}},
      {"the same failure on the state network counts",
       {lookup("127.0.0.53", ms(5)), lookup("127.0.0.53", ms(5), "NXDOMAIN", internal)},
       kReachable,
       {kInfo, kInfo, kWarn}},
      {"a divergence is not reachable either",
       {lookup("127.0.0.53", ms(5), "NXDOMAIN", internal)},
       kDivergence,
       {kInfo, kInfo, kInfo}},
      {"the bare internal domain is not under it",
       {lookup("127.0.0.53", ms(5), "NXDOMAIN", std::string(config::InternalSystemsDomain))},
       kUnreachable,
       {kInfo, kInfo, kBad}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DNSGrades got = gradeDNS(c.queries, c.connectivity);
    EXPECT_EQ(got.estadual, c.want.estadual);
    EXPECT_EQ(got.internet, c.want.internet);
    EXPECT_EQ(got.system, c.want.system);
  }
}

TEST(NetworkGrader, StateDNSFollowsConnectivity) {
  // The same good lookup grades differently by connectivity alone: without any ping gradeNetwork
  // reports unreachable, and with one answering state target the lookup's own grade comes through.
  const std::vector<nethealth::DNSQueryResult> goodStateLookups = {
      lookup("10.1.1.2", milliseconds(5))};
  auto unreachable = gradeAll({.DNSQueries = goodStateLookups});
  EXPECT_EQ(unreachable.RedeEstadualDNSStatus, kUnreachable);

  auto reachable = gradeAll({.TargetPings = std::vector{ping("10.1.1.1", 0, milliseconds(3))},
                             .DNSQueries = goodStateLookups});
  EXPECT_EQ(reachable.RedeEstadualDNSStatus, kGood);
}

TEST(NetworkGrader, DivergenceComesAfterTheDNSGrades) {
  const std::string internal = "portal." + std::string(config::InternalSystemsDomain);
  // The only system lookup fails on an internal name, so its group is bad if the failure counts
  // and info if it is left out. The system grade thus shows which connectivity gradeDNS was given.
  nethealth::NetworkHealth network{
      .TargetPings = std::vector{ping("10.1.1.1", 0, milliseconds(3))},
      .DNSQueries = std::vector{lookup("10.1.1.2", milliseconds(5)),
                                lookup("127.0.0.53", milliseconds(5), "NXDOMAIN", internal)},
      .EstadualDivergency = true,
  };
  auto r = gradeAll(network);
  EXPECT_EQ(r.EstadualConnectivityStatus, kDivergence);
  EXPECT_EQ(r.EstadualDivergencyStatus, kDivergence);
  // Graded while the pings still said reachable: the state group is graded
  // and the internal failure counts.
  EXPECT_EQ(r.RedeEstadualDNSStatus, kGood);
  EXPECT_EQ(r.SystemDNSStatus, kBad);
}

}  // namespace
}  // namespace kavrilo::analysis
