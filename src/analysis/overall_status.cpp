/*
 * Condenses the separate grades and flags into one overall status, and the captured status page
 * states into one infrastructure grade. The overall status asks for critical conditions first and
 * for warnings only when none holds, so a bad grade wins over any number of warnings. State
 * network grades take part only while the connectivity is exactly reachable. The two lists of
 * fields differ on purpose of effect: a field missing from a list cannot raise the status to that
 * level.
 */
#include "analysis/overall_status.h"

#include <algorithm>
#include <initializer_list>
#include <string>

namespace kavrilo::analysis {

namespace {

// Takes pointers so that the grades are compared in place rather than copied into the list.
bool anyIs(std::initializer_list<const report::StatusIndicator*> grades, std::string_view grade) {
  return std::any_of(grades.begin(), grades.end(),
                     [&](const report::StatusIndicator* g) { return *g == grade; });
}

// CPU, memory and the state download are not among the fields, so a bad grade there does not make
// the overall status bad.
bool anyCritical(const AppHealthFlags& app, const DeepHealthFlags& deep,
                 const report::AnalysisResults& r, bool estadualReachable) {
  const std::string_view bad = report::kStatusBad;
  // The reachability guard covers the state grades alone; the flags and the other grades count in
  // either case.
  return (estadualReachable &&
          anyIs({&r.EstadualPacketLossStatus, &r.EstadualTTFBStatus, &r.RedeEstadualPingStatus,
                 &r.RedeEstadualDNSStatus, &r.EstadualLatencyStatus, &r.EstadualJitterStatus},
                bad)) ||
         deep.anyBad || app.critical ||
         anyIs(
             {&r.DiskReadLatencyStatus, &r.DiskWriteLatencyStatus, &r.DiskUsageStatus,
              &r.GatewayPingStatus, &r.InternetPingStatus, &r.InternetDNSStatus, &r.SystemDNSStatus,
              &r.PublicPacketLossStatus, &r.PublicTTFBStatus, &r.PublicLatencyStatus,
              &r.PublicJitterStatus, &r.PublicDownloadStatus, &r.PublicUploadStatus},
             bad);
}

// Runs after anyCritical found nothing. Gateway ping, public TTFB and state packet loss are not
// consulted here, so attention on one of them leaves the status good.
bool anyWarning(const AppHealthFlags& app, const DeepHealthFlags& deep,
                const report::AnalysisResults& r, bool estadualReachable) {
  const std::string_view warning = report::kStatusWarning;
  // A state network that answered but whose download was not measured good
  // (bad, skipped or missing) still deserves a look.
  const bool estadualWarning =
      estadualReachable &&
      (r.EstadualDownloadStatus != report::kStatusGood ||
       anyIs({&r.EstadualLatencyStatus, &r.EstadualTTFBStatus, &r.RedeEstadualPingStatus,
              &r.RedeEstadualDNSStatus, &r.EstadualJitterStatus},
             warning));
  // A detected VPN or a divergence is enough for attention. The divergence is read from its own
  // field, outside the reachability guard, because it also replaces the connectivity.
  return deep.anyAttention || estadualWarning || app.warning ||
         anyIs({&r.CPUStatus, &r.MemoryStatus, &r.DiskReadLatencyStatus, &r.DiskWriteLatencyStatus,
                &r.DiskUsageStatus, &r.InternetPingStatus, &r.InternetDNSStatus, &r.SystemDNSStatus,
                &r.PublicLatencyStatus, &r.PublicPacketLossStatus, &r.PublicJitterStatus,
                &r.PublicDownloadStatus, &r.PublicUploadStatus},
               warning) ||
         r.VPNAnalysis.IsDetected || r.EstadualDivergencyStatus == report::kStatusDivergence;
}

}  // namespace

// Reads the grades from results and writes the outcome back there, so the other graders have to
// run before it.
void calculateOverallStatus(const AppHealthFlags& appHealth, const DeepHealthFlags& deepHealth,
                            report::AnalysisResults& results) {
  // A divergence is not equal to reachable either, so it switches the state grades off just as
  // unreachable does.
  const bool reachable = results.EstadualConnectivityStatus == report::kStatusReachable;
  if (anyCritical(appHealth, deepHealth, results, reachable)) {
    results.OverallStatus = report::kStatusBad;
  } else if (anyWarning(appHealth, deepHealth, results, reachable)) {
    results.OverallStatus = report::kStatusWarning;
  } else {
    results.OverallStatus = report::kStatusGood;
  }
}

report::StatusIndicator infraStatus(const json::List<statuspage::Snapshot>& snapshots) {
  if (!snapshots || snapshots->empty()) return std::string(report::kStatusInfo);
  // True when at least one snapshot has one of the given states. The comparison is exact,
  // including letter case.
  const auto any = [&](std::initializer_list<std::string_view> states) {
    return std::any_of(snapshots->begin(), snapshots->end(), [&](const statuspage::Snapshot& s) {
      return std::find(states.begin(), states.end(), s.GlobalState) != states.end();
    });
  };
  // Checked from worst to mildest, so maintenance plus outage is bad. A state outside these lists,
  // such as not_configured, falls through to good.
  if (any({"outage"})) return std::string(report::kStatusBad);
  if (any({"degraded", "unreachable"})) return std::string(report::kStatusWarning);
  if (any({"maintenance"})) return std::string(report::kStatusInfo);
  return std::string(report::kStatusGood);
}

}  // namespace kavrilo::analysis
