/*
 * Checks how single grades, flags and status page states add up to one status. The tests start
 * from a result with every relevant grade good, change one thing and look at the overall status,
 * so a difference can be traced to that change. Member pointers let one table run through the
 * fields of the results, including those that must have no effect. The last test covers the
 * infrastructure grade, which is calculated on its own from the snapshots.
 */
#include "analysis/overall_status.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kavrilo::analysis {
namespace {

const std::string kGood(report::kStatusGood);
const std::string kWarn(report::kStatusWarning);
const std::string kBad(report::kStatusBad);
const std::string kInfo(report::kStatusInfo);
const std::string kReachable(report::kStatusReachable);
const std::string kUnreachable(report::kStatusUnreachable);
const std::string kDivergence(report::kStatusDivergence);

using R = report::AnalysisResults;

// Every grade good and the state network reachable.
R allGood() {
  // A default result will not do as a starting point: its state download is not good, which alone
  // means attention once the network is reachable. The divergence grade is left as constructed.
  R r;
  for (auto* g : {&r.CPUStatus,
                  &r.MemoryStatus,
                  &r.DiskReadLatencyStatus,
                  &r.DiskWriteLatencyStatus,
                  &r.DiskUsageStatus,
                  &r.GatewayPingStatus,
                  &r.RedeEstadualPingStatus,
                  &r.InternetPingStatus,
                  &r.RedeEstadualDNSStatus,
                  &r.InternetDNSStatus,
                  &r.SystemDNSStatus,
                  &r.PublicLatencyStatus,
                  &r.PublicJitterStatus,
                  &r.PublicPacketLossStatus,
                  &r.PublicTTFBStatus,
                  &r.PublicDownloadStatus,
                  &r.PublicUploadStatus,
                  &r.PublicDNSLookupStatus,
                  &r.PublicTCPConnectionStatus,
                  &r.PublicTLSHandshakeStatus,
                  &r.EstadualLatencyStatus,
                  &r.EstadualJitterStatus,
                  &r.EstadualPacketLossStatus,
                  &r.EstadualTTFBStatus,
                  &r.EstadualDownloadStatus,
                  &r.EstadualUploadStatus,
                  &r.EstadualDNSLookupStatus,
                  &r.EstadualTCPConnectionStatus,
                  &r.EstadualTLSHandshakeStatus,
                  &r.PublicSpeedtestPingStatus,
                  &r.PublicSpeedtestJitterStatus,
                  &r.PublicSpeedtestDownloadStatus,
                  &r.PublicSpeedtestUploadStatus,
                  &r.DeepHealthStatus,
                  &r.InfraStatus}) {
    *g = kGood;
  }
  // Without this the state grades would be skipped and their rows in the tables below could not
  // have any effect.
  r.EstadualConnectivityStatus = kReachable;
  r.VPNAnalysis.Status = kGood;
  return r;
}

// Takes the results by value, so the calculation writes into a copy and the caller's object keeps
// its grades. Flags left out are default-constructed and add no condition.
std::string overall(R r, AppHealthFlags app = {}, DeepHealthFlags deep = {}) {
  calculateOverallStatus(app, deep, r);
  return r.OverallStatus;
}

// Documents field by field which grades can raise the overall status, and how far. A change to the
// lists in anyCritical or anyWarning shows up here.
TEST(OverallStatus, EachGradeAtAttentionAndBad) {
  struct Case {
    // A pointer to member, so one loop can set a different field of a fresh result for each row.
    std::string R::*field;
    const char* name;
    std::string ifWarn, ifBad;  // overall status with the grade at attention, at bad
  };
  // Rows with good in both columns are fields the overall status does not consult. Some are
  // uneven: CPU counts at attention but not at bad, because the warning check looks for the exact
  // attention grade, while the gateway counts at bad but not at attention. The state download
  // gives attention in both columns, as anything other than good does there.
  const Case cases[] = {
      {&R::CPUStatus, "cpu", kWarn, kGood},
      {&R::MemoryStatus, "memory", kWarn, kGood},
      {&R::DiskReadLatencyStatus, "disk read", kWarn, kBad},
      {&R::DiskWriteLatencyStatus, "disk write", kWarn, kBad},
      {&R::DiskUsageStatus, "disk usage", kWarn, kBad},
      {&R::GatewayPingStatus, "gateway", kGood, kBad},
      {&R::InternetPingStatus, "internet ping", kWarn, kBad},
      {&R::InternetDNSStatus, "internet dns", kWarn, kBad},
      {&R::SystemDNSStatus, "system dns", kWarn, kBad},
      {&R::PublicLatencyStatus, "public latency", kWarn, kBad},
      {&R::PublicJitterStatus, "public jitter", kWarn, kBad},
      {&R::PublicPacketLossStatus, "public loss", kWarn, kBad},
      {&R::PublicTTFBStatus, "public ttfb", kGood, kBad},
      {&R::PublicDownloadStatus, "public download", kWarn, kBad},
      {&R::PublicUploadStatus, "public upload", kWarn, kBad},
      {&R::PublicDNSLookupStatus, "public dns lookup", kGood, kGood},
      {&R::PublicTCPConnectionStatus, "public tcp", kGood, kGood},
      {&R::PublicTLSHandshakeStatus, "public tls", kGood, kGood},
      {&R::EstadualLatencyStatus, "state latency", kWarn, kBad},
      {&R::EstadualJitterStatus, "state jitter", kWarn, kBad},
      {&R::EstadualPacketLossStatus, "state loss", kGood, kBad},
      {&R::EstadualTTFBStatus, "state ttfb", kWarn, kBad},
      {&R::EstadualDownloadStatus, "state download", kWarn, kWarn},
      {&R::EstadualUploadStatus, "state upload", kGood, kGood},
      {&R::EstadualDNSLookupStatus, "state dns lookup", kGood, kGood},
      {&R::EstadualTCPConnectionStatus, "state tcp", kGood, kGood},
      {&R::EstadualTLSHandshakeStatus, "state tls", kGood, kGood},
      {&R::RedeEstadualPingStatus, "state ping", kWarn, kBad},
      {&R::RedeEstadualDNSStatus, "state dns", kWarn, kBad},
      {&R::PublicSpeedtestPingStatus, "speedtest ping", kGood, kGood},
      {&R::PublicSpeedtestDownloadStatus, "speedtest download", kGood, kGood},
      {&R::DeepHealthStatus, "deep health itself", kGood, kGood},
      {&R::InfraStatus, "infrastructure", kGood, kGood},
  };
  // Proves the baseline first; otherwise a warning already present in it would make the rows below
  // meaningless.
  EXPECT_EQ(overall(allGood()), kGood);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    R warn = allGood();
    warn.*c.field = kWarn;
    EXPECT_EQ(overall(warn), c.ifWarn);
    R bad = allGood();
    bad.*c.field = kBad;
    EXPECT_EQ(overall(bad), c.ifBad);
    // Info is neither attention nor bad, so it should be harmless in every field but the state
    // download.
    R info = allGood();
    info.*c.field = kInfo;
    // The state download is compared with good rather than with attention, so info on it is enough
    // for attention overall.
    EXPECT_EQ(overall(info), c.field == &R::EstadualDownloadStatus ? kWarn : kGood);
  }
}

// Covers both sides of the reachability guard: state grades that must be ignored, and missing
// state measurements that must be noticed.
TEST(OverallStatus, StateNetworkCountsOnlyWhenReachable) {
  for (const std::string& connectivity : {kUnreachable, kDivergence}) {
    SCOPED_TRACE(connectivity);
    // The bad latency would give bad and the info download attention if the guard let them
    // through; the expected good shows that neither is read. The divergence grade itself stays
    // unset, so the second round tests the connectivity value alone.
    R r = allGood();
    r.EstadualConnectivityStatus = connectivity;
    r.EstadualLatencyStatus = kBad;
    r.RedeEstadualPingStatus = kUnreachable;
    r.RedeEstadualDNSStatus = kUnreachable;
    r.EstadualDownloadStatus = kInfo;
    EXPECT_EQ(overall(r), kGood);
  }
  // Reachable, every state grade good, but the state velocimetro was skipped.
  R skipped = allGood();
  // Info on the speed grades, as gradeSpeed leaves them when the state run carries an error.
  for (auto* g : {&skipped.EstadualLatencyStatus, &skipped.EstadualJitterStatus,
                  &skipped.EstadualPacketLossStatus, &skipped.EstadualTTFBStatus,
                  &skipped.EstadualDownloadStatus, &skipped.EstadualUploadStatus}) {
    *g = kInfo;
  }
  // Of these info grades it is the download that causes the attention.
  EXPECT_EQ(overall(skipped), kWarn);
  R notGraded = allGood();
  // An empty grade differs from good as well, so a download that was never graded is treated like
  // a skipped one.
  notGraded.EstadualDownloadStatus = "";
  EXPECT_EQ(overall(notGraded), kWarn);
}

// Covers the conditions that are not grades of a single measurement, each alone and then several
// together.
TEST(OverallStatus, FlagsVPNAndDivergence) {
  EXPECT_EQ(overall(allGood(), {.critical = true}), kBad);
  EXPECT_EQ(overall(allGood(), {.warning = true}), kWarn);
  EXPECT_EQ(overall(allGood(), {}, {.anyBad = true}), kBad);
  EXPECT_EQ(overall(allGood(), {}, {.anyAttention = true}), kWarn);

  R vpn = allGood();
  vpn.VPNAnalysis.IsDetected = true;
  EXPECT_EQ(overall(vpn), kWarn);

  // Sets both fields, as gradeNetwork does for a divergence. The connectivity switches the state
  // grades off, and the divergence grade brings the attention.
  R divergence = allGood();
  divergence.EstadualConnectivityStatus = kDivergence;
  divergence.EstadualDivergencyStatus = kDivergence;
  EXPECT_EQ(overall(divergence), kWarn);

  // Four separate warning conditions against one bad gateway: the critical check comes first, so
  // the result is bad.
  R mixed = allGood();
  mixed.CPUStatus = kWarn;
  mixed.VPNAnalysis.IsDetected = true;
  mixed.GatewayPingStatus = kBad;
  EXPECT_EQ(overall(mixed, {.warning = true}, {.anyAttention = true}), kBad);
}

// Pins the precedence of the states when several snapshots disagree, and the outcome for states
// the function does not name.
TEST(InfraStatus, FromTheCapturedStates) {
  struct Case {
    const char* name;
    json::List<statuspage::Snapshot> snapshots;
    std::string want;
  };
  // Builds a present list, so snaps({}) is an empty list and not the same input as std::nullopt;
  // both have to give info.
  const auto snaps = [](std::vector<std::string> states) {
    std::vector<statuspage::Snapshot> list;
    for (auto& s : states) list.push_back({.GlobalState = std::move(s)});
    return json::List<statuspage::Snapshot>(std::move(list));
  };
  // In the first mixed row unreachable outranks maintenance, giving attention. With maintenance as
  // the only finding the grade falls to info. Outage written with a capital matches no state, so
  // that row ends as good.
  const Case cases[] = {
      {"none", std::nullopt, kInfo},
      {"empty list", snaps({}), kInfo},
      {"operational, unreachable, maintenance",
       snaps({"operational", "unreachable", "maintenance"}), kWarn},
      {"not configured", snaps({"not_configured", "not_configured"}), kGood},
      {"maintenance and outage", snaps({"maintenance", "outage"}), kBad},
      {"degraded", snaps({"operational", "degraded"}), kWarn},
      {"maintenance", snaps({"operational", "maintenance"}), kInfo},
      {"letter case matters", snaps({"Outage", "DEGRADED"}), kGood},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(infraStatus(c.snapshots), c.want);
  }
}

}  // namespace
}  // namespace kavrilo::analysis
