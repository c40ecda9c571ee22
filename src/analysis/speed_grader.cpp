/*
 * Turns measured network speeds into status grades by comparing each figure with configured
 * limits. gradeSpeed passes both velocimetro runs through one helper, which writes by reference
 * straight into the caller's results; gradePublicSpeedtest grades the separate public test on its
 * own. The VPN verdict has to be settled before gradeSpeed is called, because it selects the
 * limits for the state network run. A grade that no branch writes keeps the value the caller
 * passed in.
 */
#include "analysis/speed_grader.h"

#include <string>

#include "analysis/bufferbloat.h"
#include "analysis/grade.h"
#include "config/grading_limits.h"
#include "config/targets.h"

namespace kavrilo::analysis {

namespace {

// The grade fields of one velocimetro run.
struct VelocimetroGrades {
  // Bound by position in the two initializer lists of gradeSpeed. All nine members share one type,
  // so reordering them here still compiles but sends grades to the wrong result fields.
  report::StatusIndicator &latency, &jitter, &packetLoss, &ttfb, &download, &upload, &dnsLookup,
      &tcpConnection, &tlsHandshake;
};

double phaseMs(base::Duration d) { return static_cast<double>(wholeMilliseconds(d)); }

void gradeVelocimetro(const report::VelocimetroResult& run,
                      const config::VelocimetroThresholds& limits, VelocimetroGrades grades) {
  const velocimetro::Result& speed = run.Speed;
  grades.latency = gradeHigherIsWorse(speed.PingMs, limits.Latency);
  grades.jitter = gradeHigherIsWorse(speed.JitterMs, limits.Jitter);
  grades.packetLoss = gradeHigherIsWorse(speed.PacketLossPercent, limits.PacketLoss);
  // Graded from the server processing phase alone; name lookup, connection and TLS handshake get
  // their own grades below.
  grades.ttfb = gradeHigherIsWorse(phaseMs(run.Trace.ServerProcessing), limits.TTFB);
  // For throughput the low figures are the bad ones, so an unmeasured 0 would count as the worst
  // value. Both callers therefore require a positive TotalDuration first.
  grades.download = gradeLowerIsWorse(speed.DownloadMbps, limits.Download);
  grades.upload = gradeLowerIsWorse(speed.UploadMbps, limits.Upload);
  grades.dnsLookup = gradeHigherIsWorse(phaseMs(run.Trace.DNSLookup), limits.DNSLookup);
  grades.tcpConnection = gradeHigherIsWorse(phaseMs(run.Trace.TCPConnection), limits.TCPConnection);
  grades.tlsHandshake = gradeHigherIsWorse(phaseMs(run.Trace.TLSHandshake), limits.TLSHandshake);
}

}  // namespace

void gradeSpeed(const report::FullReport& report, const report::VPNAnalysisResult& vpn,
                report::AnalysisResults& r) {
  if (report.PublicVelocimetroResult.Speed.TotalDuration > base::Duration::zero()) {
    gradeVelocimetro(
        report.PublicVelocimetroResult, config::kInternetThresholds,
        {r.PublicLatencyStatus, r.PublicJitterStatus, r.PublicPacketLossStatus, r.PublicTTFBStatus,
         r.PublicDownloadStatus, r.PublicUploadStatus, r.PublicDNSLookupStatus,
         r.PublicTCPConnectionStatus, r.PublicTLSHandshakeStatus});
  }

  // Through a tunnel the state network is farther away; judging it by the
  // limits of a desk inside the network would fail every VPN user.
  const config::VelocimetroThresholds& estadualLimits =
      vpn.IsDetected ? config::kEstadualVPNThresholds : config::kEstadualThresholds;
  const report::VelocimetroResult& estadual = report.EstadualVelocimetroResult;
  // The error is tested before the duration, so a run that failed after measuring something gets
  // info instead of grades from partial figures. A run with neither an error nor a duration enters
  // no branch.
  if (!estadual.Error.empty()) {
    for (report::StatusIndicator* grade :
         {&r.EstadualLatencyStatus, &r.EstadualJitterStatus, &r.EstadualPacketLossStatus,
          &r.EstadualTTFBStatus, &r.EstadualDownloadStatus, &r.EstadualUploadStatus}) {
      *grade = report::kStatusInfo;
    }
  } else if (estadual.Speed.TotalDuration > base::Duration::zero()) {
    gradeVelocimetro(
        estadual, estadualLimits,
        {r.EstadualLatencyStatus, r.EstadualJitterStatus, r.EstadualPacketLossStatus,
         r.EstadualTTFBStatus, r.EstadualDownloadStatus, r.EstadualUploadStatus,
         r.EstadualDNSLookupStatus, r.EstadualTCPConnectionStatus, r.EstadualTLSHandshakeStatus});
  }
  // Placed outside the branches above, so both bufferbloat grades are written on every call, even
  // for a failed or unmeasured run.
  r.PublicBufferbloatStatus = gradeBufferbloat(report.PublicVelocimetroResult);
  r.EstadualBufferbloatStatus = gradeBufferbloat(estadual);
}

void gradePublicSpeedtest(const publicspeedtest::Result& speedtest, bool stepFailed,
                          report::AnalysisResults& results) {
  // Returning early keeps unreached zeros from the graders, where a ping of 0 ms would count as
  // the best possible value.
  if (!speedtest.Error.empty() || stepFailed) {
    const std::string info(report::kStatusInfo);
    results.PublicSpeedtestPingStatus = info;
    results.PublicSpeedtestJitterStatus = info;
    results.PublicSpeedtestDownloadStatus = info;
    results.PublicSpeedtestUploadStatus = info;
    return;
  }
  const config::PublicSpeedtestLimits& limits = config::kPublicSpeedtestLimits;
  results.PublicSpeedtestPingStatus = gradeHigherIsWorse(speedtest.PingMs, limits.Ping);
  results.PublicSpeedtestJitterStatus = gradeHigherIsWorse(speedtest.JitterMs, limits.Jitter);
  results.PublicSpeedtestDownloadStatus =
      gradeLowerIsWorse(speedtest.DownloadMbps, limits.Download);
  results.PublicSpeedtestUploadStatus = gradeLowerIsWorse(speedtest.UploadMbps, limits.Upload);
}

}  // namespace kavrilo::analysis
