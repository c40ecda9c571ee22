/*
 * Holds the grades of a run as plain data, from single endpoints up to the whole report section.
 * AnalysisResults is the root and contains the VPN verdict, the lists of graded endpoints, the DNS
 * comparisons and the diagnosis. Nothing is computed here: the values are assigned elsewhere, and
 * each struct offers a static fields() that passes its members to a visitor under their document
 * keys. A visitor that descends into a nested struct can use that struct's own fields() in the
 * same way, so the whole tree is walked from the root.
 */
#pragma once

#include <cstdint>
#include <string>

#include "base/time.h"
#include "json/fields.h"
#include "report/diagnosis.h"
#include "report/dns_answer_comparison.h"
#include "report/status_indicator.h"

namespace kavrilo::report {

// The VPN verdict with the findings that led to it, as sentences.
struct VPNAnalysisResult {
  // The defaults describe a run without a finding: not detected, likelihood zero, no factors and
  // an empty status.
  bool IsDetected = false;
  int64_t Likelihood = 0;
  json::List<std::string> Factors;
  StatusIndicator Status;

  // Self is deduced as const or non-const, so one list of keys can serve both a visitor that reads
  // the members and one that fills them. The visitor must accept a key with a member, and in the
  // structs that use it also a third argument, json::kOmitEmpty.
  template <class Self, class Visit>
  static void fields(Self& r, Visit&& f) {
    f("is_detected", r.IsDetected);
    f("likelihood", r.Likelihood);
    f("factors", r.Factors);
    f("status", r.Status);
  }
};

// One graded quick health endpoint. OverallStatus is the probe's own status
// text ("200 OK" or "DOWN"), not a grade.
struct AnalyzedEndpointResult {
  std::string URL;
  std::string OverallStatus;
  std::string Error;
  // The braces matter: a std::chrono duration declared without them would hold an indeterminate
  // value until assigned. With them, an endpoint whose timing was never filled in reports zero.
  base::Duration TotalTime{};
  StatusIndicator DNSLookupStatus;
  StatusIndicator TCPConnectionStatus;
  StatusIndicator TLSHandshakeStatus;
  StatusIndicator TTFBStatus;
  // The measured durations behind the grades are kept beside them, so a reader of the document can
  // see the figure as well as the verdict. A zero here may simply mean that the phase was never
  // filled in.
  base::Duration RawDNSLookup{};
  base::Duration RawTCPConnection{};
  base::Duration RawTLSHandshake{};
  base::Duration RawServerProcessing{};

  template <class Self, class Visit>
  static void fields(Self& r, Visit&& f) {
    f("url", r.URL);
    f("overall_status", r.OverallStatus);
    // The key is left out when there is no error text, whereas the durations and grades below are
    // visited without that option, even when zero or empty.
    f("error", r.Error, json::kOmitEmpty);
    f("total_time", r.TotalTime);
    f("dns_lookup_status", r.DNSLookupStatus);
    f("tcp_connection_status", r.TCPConnectionStatus);
    f("tls_handshake_status", r.TLSHandshakeStatus);
    f("ttfb_status", r.TTFBStatus);
    f("raw_dns_lookup", r.RawDNSLookup);
    f("raw_tcp_connection", r.RawTCPConnection);
    f("raw_tls_handshake", r.RawTLSHandshake);
    f("raw_server_processing", r.RawServerProcessing);
  }
};

// The statistics and grade of one deep health endpoint. StatusCodeCounts is
// keyed by the decimal status code, BodyMatchCounts by "true" and "false".
struct AnalyzedDeepHealthResult {
  std::string URL;
  // Unlike the endpoint struct above, OverallStatus is a grade here, not text, although both use
  // the key "overall_status".
  StatusIndicator OverallStatus;
  std::string FailureSummary;
  // The three counts are independent members; nothing here derives one from the others, so the
  // code that fills them must keep them consistent.
  int64_t TotalHits = 0;
  int64_t SuccessfulHits = 0;
  int64_t FailedHits = 0;
  // Times are plain numbers in milliseconds, with the unit in the name. Average and deviation are
  // real because they can fall between whole values: hits of 10 and 11 ms average 10.5, while
  // minimum and maximum remain 10 and 11.
  double AvgTimeMs = 0;
  int64_t MinTimeMs = 0;
  int64_t MaxTimeMs = 0;
  double StdDevTimeMs = 0;
  // Keys are text, as JSON object keys must be. Eight hits answered with 200 and two with 503 give
  // "200": 8 and "503": 2.
  json::Map<int64_t> StatusCodeCounts;
  json::Map<int64_t> BodyMatchCounts;

  template <class Self, class Visit>
  static void fields(Self& r, Visit&& f) {
    f("url", r.URL);
    f("overall_status", r.OverallStatus);
    f("failure_summary", r.FailureSummary, json::kOmitEmpty);
    f("total_hits", r.TotalHits);
    f("successful_hits", r.SuccessfulHits);
    f("failed_hits", r.FailedHits);
    f("avg_time_ms", r.AvgTimeMs);
    f("min_time_ms", r.MinTimeMs);
    f("max_time_ms", r.MaxTimeMs);
    f("std_dev_time_ms", r.StdDevTimeMs);
    f("status_code_counts", r.StatusCodeCounts);
    f("body_match_counts", r.BodyMatchCounts);
  }
};

// The grades of one run. An empty StatusIndicator means the figure was not
// graded; EstadualDivergencyStatus is left out of the document then.
struct AnalysisResults {
  // A default-constructed AnalysisResults has every grade empty, so a step that did not run needs
  // no special marking.
  StatusIndicator OverallStatus;
  StatusIndicator CPUStatus;
  StatusIndicator MemoryStatus;
  StatusIndicator DiskReadLatencyStatus;
  StatusIndicator DiskWriteLatencyStatus;
  StatusIndicator DiskUsageStatus;
  StatusIndicator GatewayPingStatus;
  StatusIndicator RedeEstadualPingStatus;
  StatusIndicator InternetPingStatus;
  StatusIndicator RedeEstadualDNSStatus;
  StatusIndicator InternetDNSStatus;
  StatusIndicator SystemDNSStatus;
  StatusIndicator EstadualConnectivityStatus;
  StatusIndicator EstadualDivergencyStatus;
  VPNAnalysisResult VPNAnalysis;
  StatusIndicator PublicLatencyStatus;
  StatusIndicator PublicJitterStatus;
  StatusIndicator PublicPacketLossStatus;
  StatusIndicator PublicTTFBStatus;
  StatusIndicator PublicDownloadStatus;
  StatusIndicator PublicUploadStatus;
  StatusIndicator PublicDNSLookupStatus;
  StatusIndicator PublicTCPConnectionStatus;
  StatusIndicator PublicTLSHandshakeStatus;
  StatusIndicator EstadualLatencyStatus;
  StatusIndicator EstadualJitterStatus;
  StatusIndicator EstadualPacketLossStatus;
  StatusIndicator EstadualTTFBStatus;
  StatusIndicator EstadualDownloadStatus;
  StatusIndicator EstadualUploadStatus;
  StatusIndicator EstadualDNSLookupStatus;
  StatusIndicator EstadualTCPConnectionStatus;
  StatusIndicator EstadualTLSHandshakeStatus;
  StatusIndicator PublicSpeedtestPingStatus;
  StatusIndicator PublicSpeedtestJitterStatus;
  StatusIndicator PublicSpeedtestDownloadStatus;
  StatusIndicator PublicSpeedtestUploadStatus;
  StatusIndicator DeepHealthStatus;
  // These two lists hold structs with their own fields(), so each element becomes a nested object;
  // the process lists below hold plain texts.
  json::List<AnalyzedEndpointResult> AppHealthAnalysis;
  json::List<AnalyzedDeepHealthResult> DeepHealthAnalysis;
  json::List<std::string> HighCPUProcesses;
  json::List<std::string> HighMemoryProcesses;
  StatusIndicator InfraStatus;
  StatusIndicator PublicBufferbloatStatus;
  StatusIndicator EstadualBufferbloatStatus;
  json::List<DNSAnswerComparison> DNSAnswerComparisons;
  StatusIndicator DNSConsistencyStatus;
  StatusIndicator InterceptionStatus;
  StatusIndicator DNSRewriteStatus;
  // The type is qualified because the member has the same name; an unqualified use would change
  // the meaning of that name inside the class.
  report::Diagnosis Diagnosis;

  // A new member needs a line here too. Without it the code still compiles, but the value never
  // reaches a visitor and is silently missing from the document. Renaming a key likewise breaks
  // the match with documents already saved under the old one.
  template <class Self, class Visit>
  static void fields(Self& r, Visit&& f) {
    f("overall_status", r.OverallStatus);
    f("cpu_status", r.CPUStatus);
    f("memory_status", r.MemoryStatus);
    f("disk_read_latency_status", r.DiskReadLatencyStatus);
    f("disk_write_latency_status", r.DiskWriteLatencyStatus);
    f("disk_usage_status", r.DiskUsageStatus);
    f("gateway_ping_status", r.GatewayPingStatus);
    f("rede_estadual_ping_status", r.RedeEstadualPingStatus);
    f("internet_ping_status", r.InternetPingStatus);
    f("rede_estadual_dns_status", r.RedeEstadualDNSStatus);
    f("internet_dns_status", r.InternetDNSStatus);
    f("system_dns_status", r.SystemDNSStatus);
    f("estadual_connectivity_status", r.EstadualConnectivityStatus);
    // The only grade in this struct visited with kOmitEmpty; the others keep their key even when
    // empty, so a reader must handle both a missing key and an empty grade.
    f("estadual_divergency_status", r.EstadualDivergencyStatus, json::kOmitEmpty);
    f("vpn_analysis", r.VPNAnalysis);
    f("public_latency_status", r.PublicLatencyStatus);
    f("public_jitter_status", r.PublicJitterStatus);
    f("public_packet_loss_status", r.PublicPacketLossStatus);
    f("public_ttfb_status", r.PublicTTFBStatus);
    f("public_download_status", r.PublicDownloadStatus);
    f("public_upload_status", r.PublicUploadStatus);
    f("public_dns_lookup_status", r.PublicDNSLookupStatus);
    f("public_tcp_connection_status", r.PublicTCPConnectionStatus);
    f("public_tls_handshake_status", r.PublicTLSHandshakeStatus);
    f("estadual_latency_status", r.EstadualLatencyStatus);
    f("estadual_jitter_status", r.EstadualJitterStatus);
    f("estadual_packet_loss_status", r.EstadualPacketLossStatus);
    f("estadual_ttfb_status", r.EstadualTTFBStatus);
    f("estadual_download_status", r.EstadualDownloadStatus);
    f("estadual_upload_status", r.EstadualUploadStatus);
    f("estadual_dns_lookup_status", r.EstadualDNSLookupStatus);
    f("estadual_tcp_connection_status", r.EstadualTCPConnectionStatus);
    f("estadual_tls_handshake_status", r.EstadualTLSHandshakeStatus);
    f("public_speedtest_ping_status", r.PublicSpeedtestPingStatus);
    f("public_speedtest_jitter_status", r.PublicSpeedtestJitterStatus);
    f("public_speedtest_download_status", r.PublicSpeedtestDownloadStatus);
    f("public_speedtest_upload_status", r.PublicSpeedtestUploadStatus);
    f("deep_health_status", r.DeepHealthStatus);
    f("app_health_analysis", r.AppHealthAnalysis);
    f("deep_health_analysis", r.DeepHealthAnalysis);
    f("high_cpu_processes", r.HighCPUProcesses);
    f("high_memory_processes", r.HighMemoryProcesses);
    f("infra_status", r.InfraStatus);
    f("public_bufferbloat_status", r.PublicBufferbloatStatus);
    f("estadual_bufferbloat_status", r.EstadualBufferbloatStatus);
    f("dns_answer_comparisons", r.DNSAnswerComparisons);
    f("dns_consistency_status", r.DNSConsistencyStatus);
    f("interception_status", r.InterceptionStatus);
    f("dns_rewrite_status", r.DNSRewriteStatus);
    f("diagnosis", r.Diagnosis);
  }
};

}  // namespace kavrilo::report
