/*
 * Checks the status strings that gradeSpeed and gradePublicSpeedtest write for figures at or close
 * to their limits. The gradeSpeed limit tests start from goodRun, spoil one figure per table row
 * and read back one result field, so a wrong status points to one limit. The state run, the
 * Internet run and the public speed test have separate limits, and the state run's also depend on
 * the VPN verdict. Further cases cover runs that were skipped, failed or never took place, where
 * the outcome is the info status or an empty string instead of a grade.
 */
#include "analysis/speed_grader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace kavrilo::analysis {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Built as std::string because the tables below store the wanted status as std::string and compare
// it with string fields of the results.
const std::string kGood(report::kStatusGood);
const std::string kWarn(report::kStatusWarning);
const std::string kBad(report::kStatusBad);
const std::string kInfo(report::kStatusInfo);

// A run that every record grades good, unless a case changes a figure.
report::VelocimetroResult goodRun() {
  // TotalDuration matters as much as the figures: a run without a duration is not graded, as
  // RunsThatMeasuredNothing shows, so dropping it here would leave the expected grades empty.
  return {
      .Trace = {.DNSLookup = milliseconds(5),
                .TCPConnection = milliseconds(5),
                .TLSHandshake = milliseconds(5),
                .ServerProcessing = milliseconds(5)},
      .Speed = {.PingMs = 5,
                .JitterMs = 1,
                .PacketLossPercent = 0,
                .DownloadMbps = 500,
                .UploadMbps = 500,
                .TotalDuration = seconds(70)},
  };
}

// Starts from fresh results, so a status that gradeSpeed leaves alone reads as an empty string.
// Only IsDetected of the VPN verdict is set; the other members keep their defaults.
report::AnalysisResults grade(const report::FullReport& report, bool vpn = false) {
  report::AnalysisResults results;
  gradeSpeed(report, {.IsDetected = vpn}, results);
  return results;
}

TEST(SpeedGrader, StateRunLimitsDependOnTheVPNVerdict) {
  struct Case {
    const char* name;
    // A plain function pointer is enough since the lambdas capture nothing; their auto parameter
    // is deduced from this signature.
    void (*change)(report::VelocimetroResult&);
    bool vpn;
    // A pointer to member lets one loop check a different status in each row.
    std::string report::AnalysisResults::*field;
    std::string want;
  };
  using R = report::AnalysisResults;
  // Rows sit on or just beside a limit to fix which side the limit belongs to. A download of 40 is
  // still good while 39.9 is a warning, but a TTFB of exactly 600 ms is already a warning. 599.9
  // ms stays good because the fraction is dropped before the comparison. The VPN rows repeat a
  // figure from another row: 19.9 Mbit/s is bad directly and good through a VPN.
  const Case cases[] = {
      {"45 ms latency", [](auto& v) { v.Speed.PingMs = 45; }, false, &R::EstadualLatencyStatus,
       kWarn},
      {"45 ms latency through a VPN", [](auto& v) { v.Speed.PingMs = 45; }, true,
       &R::EstadualLatencyStatus, kGood},
      {"download at the warning limit", [](auto& v) { v.Speed.DownloadMbps = 40; }, false,
       &R::EstadualDownloadStatus, kGood},
      {"download 39.9", [](auto& v) { v.Speed.DownloadMbps = 39.9; }, false,
       &R::EstadualDownloadStatus, kWarn},
      {"download 19.9", [](auto& v) { v.Speed.DownloadMbps = 19.9; }, false,
       &R::EstadualDownloadStatus, kBad},
      {"download 19.9 through a VPN", [](auto& v) { v.Speed.DownloadMbps = 19.9; }, true,
       &R::EstadualDownloadStatus, kGood},
      {"upload 9.9", [](auto& v) { v.Speed.UploadMbps = 9.9; }, false, &R::EstadualUploadStatus,
       kBad},
      {"loss 0.1", [](auto& v) { v.Speed.PacketLossPercent = 0.1; }, false,
       &R::EstadualPacketLossStatus, kWarn},
      {"jitter 20", [](auto& v) { v.Speed.JitterMs = 20; }, false, &R::EstadualJitterStatus, kBad},
      {"TTFB 599.9 ms counts as 599",
       [](auto& v) { v.Trace.ServerProcessing = microseconds(599900); }, false,
       &R::EstadualTTFBStatus, kGood},
      {"TTFB 600.0 ms", [](auto& v) { v.Trace.ServerProcessing = milliseconds(600); }, false,
       &R::EstadualTTFBStatus, kWarn},
      {"DNS 300 ms", [](auto& v) { v.Trace.DNSLookup = milliseconds(300); }, false,
       &R::EstadualDNSLookupStatus, kBad},
      {"TCP 50 ms", [](auto& v) { v.Trace.TCPConnection = milliseconds(50); }, false,
       &R::EstadualTCPConnectionStatus, kWarn},
      {"TLS 500 ms", [](auto& v) { v.Trace.TLSHandshake = milliseconds(500); }, false,
       &R::EstadualTLSHandshakeStatus, kBad},
      {"TLS 500 ms through a VPN", [](auto& v) { v.Trace.TLSHandshake = milliseconds(500); }, true,
       &R::EstadualTLSHandshakeStatus, kGood},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new report per row keeps one row's changed figure out of the next.
    report::FullReport report;
    report.EstadualVelocimetroResult = goodRun();
    c.change(report.EstadualVelocimetroResult);
    auto r = grade(report, c.vpn);
    // The member access in c.field binds tighter than the .* operator, so this reads the field of
    // r that the row selected.
    EXPECT_EQ(r.*c.field, c.want);
  }
}

TEST(SpeedGrader, InternetRunLimits) {
  struct Case {
    const char* name;
    void (*change)(report::VelocimetroResult&);
    std::string report::AnalysisResults::*field;
    std::string want;
  };
  using R = report::AnalysisResults;
  // The Internet run tolerates more than the state run: a loss of 1 is only a warning here, where
  // 0.1 already is one above, and a latency of 149.9 ms is good although 45 ms gets a warning on a
  // direct state run.
  const Case cases[] = {
      {"latency 149.9", [](auto& v) { v.Speed.PingMs = 149.9; }, &R::PublicLatencyStatus, kGood},
      {"latency 250", [](auto& v) { v.Speed.PingMs = 250; }, &R::PublicLatencyStatus, kBad},
      {"download 10", [](auto& v) { v.Speed.DownloadMbps = 10; }, &R::PublicDownloadStatus, kWarn},
      {"upload 4.99", [](auto& v) { v.Speed.UploadMbps = 4.99; }, &R::PublicUploadStatus, kBad},
      {"loss 1", [](auto& v) { v.Speed.PacketLossPercent = 1; }, &R::PublicPacketLossStatus, kWarn},
      {"TTFB 1500", [](auto& v) { v.Trace.ServerProcessing = milliseconds(1500); },
       &R::PublicTTFBStatus, kBad},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    report::FullReport report;
    report.PublicVelocimetroResult = goodRun();
    c.change(report.PublicVelocimetroResult);
    // The VPN argument is left at false, so these rows cover the limits without a detected VPN.
    EXPECT_EQ(grade(report).*c.field, c.want);
  }
}

// Duration and error text together decide the outcome. Without a duration the statuses stay empty,
// even with an error set; with a duration and an error, six become info while DNS, TCP and TLS
// stay empty.
TEST(SpeedGrader, RunsThatMeasuredNothing) {
  report::FullReport report;
  report.PublicVelocimetroResult.Error = "falhou";
  report.PublicVelocimetroResult.Speed.PingMs = 999;  // no duration: never looked at
  // goodRun supplies the 70 second duration, so the error text set next is what turns good figures
  // into info.
  report.EstadualVelocimetroResult = goodRun();
  report.EstadualVelocimetroResult.Error = "Etapa ignorada pelo usuário";
  auto r = grade(report);
  // All nine Internet statuses are listed, plus the three connection phases of the state run,
  // which get no info status when the run carries an error.
  for (const auto* g : {&r.PublicLatencyStatus, &r.PublicJitterStatus, &r.PublicPacketLossStatus,
                        &r.PublicTTFBStatus, &r.PublicDownloadStatus, &r.PublicUploadStatus,
                        &r.PublicDNSLookupStatus, &r.PublicTCPConnectionStatus,
                        &r.PublicTLSHandshakeStatus, &r.EstadualDNSLookupStatus,
                        &r.EstadualTCPConnectionStatus, &r.EstadualTLSHandshakeStatus}) {
    EXPECT_EQ(*g, "");
  }
  for (const auto* g :
       {&r.EstadualLatencyStatus, &r.EstadualJitterStatus, &r.EstadualPacketLossStatus,
        &r.EstadualTTFBStatus, &r.EstadualDownloadStatus, &r.EstadualUploadStatus}) {
    EXPECT_EQ(*g, kInfo);
  }

  // No error and no duration either: nothing is graded.
  report::FullReport empty;
  auto none = grade(empty);
  EXPECT_EQ(none.EstadualLatencyStatus, "");
  EXPECT_EQ(none.EstadualDownloadStatus, "");
}

TEST(PublicSpeedtestGrader, Limits) {
  struct Case {
    const char* name;
    publicspeedtest::Result result;
    // Passed apart from the result, because a failed step is not recognisable from the result's
    // own error text.
    bool stepFailed;
    std::string ping, jitter, download, upload;
  };
  // The rows bracket both limits. Ping turns to a warning at 100 and bad at 200, jitter at 10 and
  // 30. Download and upload work the other way: 50 and 20 are the lowest good values, 20 and 10
  // the lowest that still earn a warning. In the last two rows even excellent figures such as 900
  // Mbit/s must give info.
  const Case cases[] = {
      {"good",
       {.PingMs = 99.9, .JitterMs = 9.9, .DownloadMbps = 50, .UploadMbps = 20},
       false,
       kGood,
       kGood,
       kGood,
       kGood},
      {"attention",
       {.PingMs = 100, .JitterMs = 10, .DownloadMbps = 49.9, .UploadMbps = 19.9},
       false,
       kWarn,
       kWarn,
       kWarn,
       kWarn},
      {"still attention",
       {.PingMs = 199.9, .JitterMs = 29.9, .DownloadMbps = 20, .UploadMbps = 10},
       false,
       kWarn,
       kWarn,
       kWarn,
       kWarn},
      {"bad",
       {.PingMs = 200, .JitterMs = 30, .DownloadMbps = 19.9, .UploadMbps = 9.9},
       false,
       kBad,
       kBad,
       kBad,
       kBad},
      {"skipped",
       {.PingMs = 1, .DownloadMbps = 900, .Error = "Etapa ignorada pelo usuário"},
       false,
       kInfo,
       kInfo,
       kInfo,
       kInfo},
      // A failed measurement carries no error text of its own; the figures it
      // never reached are 0 and are not a measured 0 Mbit/s.
      {"failed", {.PingMs = 12, .DownloadMbps = 300}, true, kInfo, kInfo, kInfo, kInfo},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    report::AnalysisResults r;
    gradePublicSpeedtest(c.result, c.stepFailed, r);
    EXPECT_EQ(r.PublicSpeedtestPingStatus, c.ping);
    EXPECT_EQ(r.PublicSpeedtestJitterStatus, c.jitter);
    EXPECT_EQ(r.PublicSpeedtestDownloadStatus, c.download);
    EXPECT_EQ(r.PublicSpeedtestUploadStatus, c.upload);
  }
}

}  // namespace
}  // namespace kavrilo::analysis
