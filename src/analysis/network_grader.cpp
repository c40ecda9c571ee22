/*
 * Turns one run's raw network measurements into the grades of AnalysisResults. gradeNetwork works
 * in a fixed order: the target pings decide whether the state network is reachable, that
 * connectivity steers the DNS grades and the answer comparison, and a divergence replaces it only
 * at the end. Targets are recognised by their address text, and one that is neither state nor
 * Internet affects no ping grade.
 */
#include "analysis/network_grader.h"

#include <string>
#include <string_view>

#include "analysis/dns_comparison.h"
#include "analysis/dns_grader.h"
#include "analysis/grade.h"
#include "analysis/interception_grader.h"
#include "analysis/vpn_detection.h"
#include "config/deployment.h"
#include "config/grading_limits.h"

namespace kavrilo::analysis {

// The state network targets are the hosts of two subnets; the trailing dot
// keeps 10.1.10.x and 10.1.190.x out.
bool isEstadualTarget(std::string_view target) {
  return target.starts_with("10.1.1.") || target.starts_with("10.1.19.");
}

bool isInternetTarget(std::string_view target) {
  return target == "8.8.8.8" || target == "1.1.1.1" || target == config::kMakerPublicHost;
}

report::StatusIndicator gradeGatewayPing(const nethealth::PingResult& ping) {
  // Without a counted request (ping's summary could not be read) there is no
  // loss or latency to grade, only zeros.
  if (ping.Target.empty() || ping.PacketsSent == 0) return std::string(report::kStatusInfo);
  // Loss on the first hop is never normal, however fast the rest came back.
  if (ping.PacketLossPercent > 0) return std::string(report::kStatusBad);
  // Graded on whole milliseconds, so 4.99 ms is judged as 4 and is still good where 5 ms already
  // warns.
  return gradeHigherIsWorse(static_cast<double>(wholeMilliseconds(ping.AvgLatency)),
                            config::kGatewayLatencyLimits);
}

report::StatusIndicator gradeTargetPing(const nethealth::PingResult& ping) {
  // Must precede the tolerance test, which total loss would also meet and so grade as a mere
  // warning.
  if (ping.PacketLossPercent >= 100) return std::string(report::kStatusBad);
  if (ping.PacketLossPercent > config::kTargetLossTolerancePercent) {
    return std::string(report::kStatusWarning);
  }
  return gradeHigherIsWorse(static_cast<double>(wholeMilliseconds(ping.AvgLatency)),
                            config::kTargetLatencyLimits);
}

void gradeNetwork(const nethealth::NetworkHealth& network,
                  const publicspeedtest::Result& publicSpeedtest,
                  const report::VelocimetroResult& publicVelocimetro,
                  const report::VelocimetroResult& estadualVelocimetro,
                  report::AnalysisResults& results) {
  results.GatewayPingStatus = gradeGatewayPing(network.GatewayPing);

  // The starting point for worseOf, and what the Internet grade keeps when no Internet target was
  // pinged.
  report::StatusIndicator internet(report::kStatusGood);
  report::StatusIndicator estadual(report::kStatusGood);
  bool anyEstadualAnswering = false;
  if (network.TargetPings) {
    for (const auto& ping : *network.TargetPings) {
      const report::StatusIndicator grade = gradeTargetPing(ping);
      if (isEstadualTarget(ping.Target)) {
        anyEstadualAnswering = anyEstadualAnswering || grade != report::kStatusBad;
        estadual = worseOf(estadual, grade);
      } else if (isInternetTarget(ping.Target)) {
        internet = worseOf(internet, grade);
      }
    }
  }
  results.InternetPingStatus = internet;
  if (anyEstadualAnswering) {
    results.RedeEstadualPingStatus = estadual;
    results.EstadualConnectivityStatus = report::kStatusReachable;
  } else {
    // Replaces the accumulated grade, which would still read good if no state target was pinged at
    // all.
    results.RedeEstadualPingStatus = report::kStatusUnreachable;
    results.EstadualConnectivityStatus = report::kStatusUnreachable;
  }

  // Needs the connectivity set just above: failed internal names count against the system's
  // resolver only while it says reachable.
  const DNSGrades dns = gradeDNS(network.DNSQueries, results.EstadualConnectivityStatus);
  // The state lookups have been graded all the same, but off the state network that grade is not
  // used.
  results.RedeEstadualDNSStatus = results.EstadualConnectivityStatus == report::kStatusUnreachable
                                      ? report::kStatusUnreachable
                                      : dns.estadual;
  results.InternetDNSStatus = dns.internet;
  results.SystemDNSStatus = dns.system;
  DNSComparison answers = compareDNSAnswers(network.DNSQueries, results.EstadualConnectivityStatus);
  results.DNSAnswerComparisons = std::move(answers.comparisons);
  results.DNSConsistencyStatus = std::move(answers.grade);
  results.InterceptionStatus = gradeInterception(network.Interception);
  results.DNSRewriteStatus = gradeDNSRewrite(network.Interception);

  results.VPNAnalysis = analyzeVPN({
      .routes = network.RoutingTable,
      .interfaces = network.InterfaceInfo,
      .targetPings = network.TargetPings,
      .speedtestClientIP = publicSpeedtest.ClientMetadata.IP,
      .traceroutes = network.Traceroutes,
      .estadualDetectedIP = estadualVelocimetro.Speed.Metadata.DetectedIP,
      .internetDetectedIP = publicVelocimetro.Speed.Metadata.DetectedIP,
  });

  // Applied last: the DNS grades above were judged with the connectivity the
  // pings showed, not with the disagreement.
  if (network.EstadualDivergency) {
    // From here on the connectivity no longer equals reachable, so calculateOverallStatus leaves
    // the state network's grades out.
    results.EstadualConnectivityStatus = report::kStatusDivergence;
    results.EstadualDivergencyStatus = report::kStatusDivergence;
  }
}

}  // namespace kavrilo::analysis
