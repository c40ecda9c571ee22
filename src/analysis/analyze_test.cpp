/*
 * Checks the analysis from end to end on reports built by hand. One test pins the full encoded
 * text of a run without measurements, one separates a failed speed test from a completed one with
 * the same figures, and the last uses a sample report to check that later steps see what earlier
 * ones graded. Snapshots are passed as absent except in that last test.
 */
#include "analysis/analyze.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.h"

namespace kavrilo::analysis {
namespace {

using std::chrono::milliseconds;

// The grades of a run that produced nothing at all: every key in order, with
// the members that are left out, null, or always an empty list.
constexpr std::string_view kEmptyRunAnalysis = R"({
  "overall_status": "✅ Bom",
  "cpu_status": "✅ Bom",
  "memory_status": "✅ Bom",
  "disk_read_latency_status": "✅ Bom",
  "disk_write_latency_status": "✅ Bom",
  "disk_usage_status": "✅ Bom",
  "gateway_ping_status": "ℹ️ Info",
  "rede_estadual_ping_status": "⚪️ Inacessível",
  "internet_ping_status": "✅ Bom",
  "rede_estadual_dns_status": "⚪️ Inacessível",
  "internet_dns_status": "ℹ️ Info",
  "system_dns_status": "ℹ️ Info",
  "estadual_connectivity_status": "⚪️ Inacessível",
  "vpn_analysis": {
    "is_detected": false,
    "likelihood": 0,
    "factors": null,
    "status": "✅ Bom"
  },
  "public_latency_status": "",
  "public_jitter_status": "",
  "public_packet_loss_status": "",
  "public_ttfb_status": "",
  "public_download_status": "",
  "public_upload_status": "",
  "public_dns_lookup_status": "",
  "public_tcp_connection_status": "",
  "public_tls_handshake_status": "",
  "estadual_latency_status": "",
  "estadual_jitter_status": "",
  "estadual_packet_loss_status": "",
  "estadual_ttfb_status": "",
  "estadual_download_status": "",
  "estadual_upload_status": "",
  "estadual_dns_lookup_status": "",
  "estadual_tcp_connection_status": "",
  "estadual_tls_handshake_status": "",
  "public_speedtest_ping_status": "ℹ️ Info",
  "public_speedtest_jitter_status": "ℹ️ Info",
  "public_speedtest_download_status": "ℹ️ Info",
  "public_speedtest_upload_status": "ℹ️ Info",
  "deep_health_status": "ℹ️ Info",
  "app_health_analysis": null,
  "deep_health_analysis": [],
  "high_cpu_processes": [],
  "high_memory_processes": [],
  "infra_status": "ℹ️ Info",
  "public_bufferbloat_status": "ℹ️ Info",
  "estadual_bufferbloat_status": "ℹ️ Info",
  "dns_answer_comparisons": null,
  "dns_consistency_status": "ℹ️ Info",
  "interception_status": "ℹ️ Info",
  "dns_rewrite_status": "ℹ️ Info",
  "diagnosis": {
    "segment": "indeterminado",
    "status": "ℹ️ Info",
    "summary": "Não foi possível localizar o problema: a rede local e a internet não foram medidas.",
    "confidence": "baixa",
    "evidence": [],
    "overall_reasons": [
      "Infraestrutura: a página de status não foi lida"
    ]
  }
})";

// The figures of the speed test are left at their defaults in both reports, so the step record
// alone decides between "no information" and a real grade.
TEST(Analyze, AFailedPublicSpeedTestIsNotGradedAsMeasured) {
  report::FullReport failed;
  failed.ExecutionLog.Steps = std::vector<report::ExecutionStep>{
      {.Name = "public_speedtest", .Attempted = true, .Success = false, .Error = "sem servidor"}};
  auto a = Analyze(std::nullopt, failed).Analysis;
  EXPECT_EQ(a.PublicSpeedtestDownloadStatus, report::kStatusInfo);
  EXPECT_EQ(a.PublicSpeedtestUploadStatus, report::kStatusInfo);

  // Copying keeps every other input equal. The step is then replaced as a whole, which also drops
  // its error text.
  report::FullReport succeeded = failed;
  (*succeeded.ExecutionLog.Steps)[0] = {
      .Name = "public_speedtest", .Attempted = true, .Success = true};
  // With the step successful, the same untouched download figure counts as a measurement and is
  // graded bad.
  EXPECT_EQ(Analyze(std::nullopt, succeeded).Analysis.PublicSpeedtestDownloadStatus,
            report::kStatusBad);
}

TEST(Analyze, DocumentOfARunThatProducedNothing) {
  report::FullReport skipped;
  // No step is logged here, so the check for a failed step finds nothing. It is this error text
  // that keeps the default speed test figures at info instead of bad.
  skipped.PublicSpeedtestResult.Error = "Etapa ignorada pelo usuário";
  auto document = Analyze(std::nullopt, skipped);
  // The comparison is on exact indented text, so adding, renaming or reordering a field of the
  // results means updating the expected document too.
  auto [text, err] = json::Encode(document.Analysis, json::Style::kIndented);
  // Stops the test on an encoding error, so that its message is shown instead of a long text
  // mismatch.
  ASSERT_FALSE(err) << err.message();
  EXPECT_EQ(text, kEmptyRunAnalysis);
}

// A run with mixed results: some figures are healthy, others deserve attention, and none of the
// graded parts is bad enough to make the overall status bad. The expectations of the test below
// depend on these exact values.
report::FullReport sampleReport() {
  report::FullReport r;
  r.ID = "0123456789abcdef0123456789abcdef";
  r.SysMetrics.CPUUsagePercent = 60;
  r.SysMetrics.TopCPUProcs =
      std::vector<sysmetrics::ProcessInfo>{{.Name = "busy", .CPUPercent = 55}};
  r.NetHealth.GatewayPing = {.Target = "192.168.0.1", .AvgLatency = milliseconds(1)};
  r.NetHealth.TargetPings =
      std::vector<nethealth::PingResult>{{.Target = "10.1.1.1", .AvgLatency = milliseconds(3)},
                                         {.Target = "8.8.8.8", .AvgLatency = milliseconds(30)}};
  // The disagreement is set directly rather than derived from the pings above, so the state
  // network's ping can be good while its connectivity is graded as divergent.
  r.NetHealth.EstadualDivergency = true;
  r.NetHealth.InterfaceInfo =
      std::vector<nethealth::InterfaceInfo>{{.Name = "tun0"}, {.Name = "utun1"}};
  r.AppHealth =
      std::vector<apphealth::EndpointResult>{{.URL = "https://a.example", .Status = "200 OK"}};
  // The single hit has a 2xx status, a matching body and no error, so it succeeded. The attention
  // grade expected below can therefore come only from its average time of 1000 ms.
  r.DeepHealthResults = std::vector<deephealth::Result>{
      {.URL = "https://b.example",
       .Hits = std::vector<deephealth::DeepHealthHitDetail>{
           {.ResponseTimeMs = 1000, .StatusCode = 200, .BodyMatch = true}}}};
  // No loaded latency is set, so this run has a ping to grade but no measured bufferbloat.
  r.EstadualVelocimetroResult.Speed = {.PingMs = 45,
                                       .DownloadMbps = 100,
                                       .UploadMbps = 100,
                                       .TotalDuration = std::chrono::seconds(70)};
  return r;
}

TEST(Analyze, GradersRunInOrderOnTheWholeReport) {
  // Analyze takes its arguments by value, so this constant stays intact and serves as the
  // reference for the comparisons at the end.
  const report::FullReport input = sampleReport();
  const std::vector<statuspage::Snapshot> snapshots = {
      {.StepID = "start", .GlobalState = "outage"}};
  auto document = Analyze(snapshots, input);
  // Refers into the document, which has to stay alive and unmoved while the grades are read.
  const report::AnalysisResults& a = document.Analysis;

  EXPECT_EQ(a.CPUStatus, report::kStatusWarning);
  // The process at 55 percent is listed by name only, without its figure.
  EXPECT_EQ(*a.HighCPUProcesses, std::vector<std::string>{"busy"});
  EXPECT_EQ(a.EstadualConnectivityStatus, report::kStatusDivergence);
  EXPECT_EQ(a.EstadualDivergencyStatus, report::kStatusDivergence);
  EXPECT_EQ(a.RedeEstadualPingStatus, report::kStatusGood);
  EXPECT_TRUE(a.VPNAnalysis.IsDetected);
  // The VPN verdict reaches the speed grader: 45 ms is good through a tunnel.
  EXPECT_EQ(a.EstadualLatencyStatus, report::kStatusGood);
  EXPECT_EQ(a.AppHealthAnalysis->size(), 1u);
  EXPECT_EQ(a.DeepHealthStatus, report::kStatusWarning);
  // Stays at attention although the infrastructure status is bad: the overall status is calculated
  // before that one is filled in, and the outage appears only as an additional reason in the
  // diagnosis.
  EXPECT_EQ(a.OverallStatus, report::kStatusWarning);
  EXPECT_EQ(a.InfraStatus, report::kStatusBad);
  // The verdict reads the finished grades: the overall status's reasons are
  // the warning conditions that held, then the status page's.
  EXPECT_EQ(
      *a.Diagnosis.OverallReasons,
      (std::vector<std::string>{
          "Inspeção profunda: alguma aplicação está ⚠️ Atenção",
          "Uso de CPU: ⚠️ Atenção", "VPN detectada",
          "As verificações de acesso à rede estadual discordam entre si: ⚠️ Divergência",
          "Infraestrutura: a página de status informou \"outage\""}));

  // The report and the snapshots pass through unchanged.
  EXPECT_EQ(json::Encode(document.Report).value, json::Encode(input).value);
  // The plain vector is wrapped in the list type the document holds, so both sides are encoded in
  // the same way.
  EXPECT_EQ(json::Encode(document.StatusPage).value,
            json::Encode(json::List<statuspage::Snapshot>(snapshots)).value);

  // Same input, same document.
  EXPECT_EQ(json::Encode(Analyze(snapshots, input)).value, json::Encode(document).value);
}

}  // namespace
}  // namespace kavrilo::analysis
