/*
 * Pins down the JSON text of an analyzed report and checks that the same text can be read back.
 * Two documents feed the tests: a default-constructed report, compared as a whole with a
 * handwritten text, and a filled one, compared through fragments that each show one rule. Both go
 * through json::Encode, and the reading test sends text through json::Decode and encodes the
 * result again, so text is compared rather than records. A failing encoder must give an error and
 * no text. The status texts that go into the analysis are checked by their byte lengths.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "base/time.h"
#include "json/json.h"
#include "report/analyzed_report.h"
#include "report/status_indicator.h"
#include "statuspage/zabbix_response.h"

namespace kavrilo::report {
namespace {

using ::testing::HasSubstr;

// Every record is walked by the encoder and the decoder alike.
static_assert(json::Record<AnalyzedReport>);
// These are checked at compile time, so a type that stops meeting the concept breaks the build
// before any test can run.
static_assert(json::Record<FullReport>);
static_assert(json::Record<AnalysisResults>);
static_assert(json::Record<statuspage::ZabbixResponse>);
static_assert(json::Record<statuspage::ServiceNode>);

// The document of a run that produced nothing, written out by hand member by
// member: every key, its order and every omission of the document shows here.
constexpr std::string_view kZeroReport = R"({
  "report": {
    "id": "",
    "source": {
      "type": "",
      "binary_name": "",
      "full_path": "",
      "client_version": ""
    },
    "geo_info": {
      "full_label": "",
      "category": "",
      "zabbix_ref_id": "",
      "detected_ip": "",
      "is_vpn": false,
      "is_multi_homed": false,
      "isp": "",
      "city": "",
      "region": "",
      "country": "",
      "data_source": "",
      "calculated_at": "0001-01-01T00:00:00Z"
    },
    "timestamp": "0001-01-01T00:00:00Z",
    "step_timings_ms": null,
    "total_duration_ms": 0,
    "execution_log": {
      "steps": null
    },
    "execution_score": "",
    "preflight": {
      "CanPing": false,
      "CanTraceroute": false,
      "CanViewRoutes": false,
      "CanGetMac": false,
      "CanPowerShell": false
    },
    "system_metrics": {
      "OS": "",
      "Platform": "",
      "PlatformVersion": "",
      "Arch": "",
      "Hostname": "",
      "HostID": "",
      "IsVirtual": false,
      "VirtualizationSystem": "",
      "CPUModel": "",
      "CPUPhysicalCores": 0,
      "CPULogicalCores": 0,
      "CPUUsagePercent": 0,
      "MemoryUsagePercent": 0,
      "TotalMemoryGB": 0,
      "UsedMemoryGB": 0,
      "TopCPUProcs": null,
      "TopMemProcs": null,
      "DisksIO": null,
      "DisksUsage": null,
      "AntivirusInfo": ""
    },
    "network_health": {
      "InterfaceInfo": null,
      "SystemDNS": {
        "Servers": null
      },
      "GatewayPing": {
        "Target": "",
        "PacketsSent": 0,
        "PacketsRecv": 0,
        "PacketLossPercent": 0,
        "AvgLatency": 0,
        "MinLatency": 0,
        "MaxLatency": 0,
        "Jitter": 0,
        "Errors": 0,
        "Duplicates": 0,
        "ICMPErrors": null
      },
      "TargetPings": null,
      "DNSQueries": null,
      "Traceroutes": null,
      "TracerouteMode": "",
      "TracerouteCmd": "",
      "PingCmd": "",
      "RoutingTable": null,
      "EstadualDivergency": false,
      "Interception": {
        "URL": "",
        "StatusCode": 0,
        "Location": "",
        "BodyMatches": false,
        "Via": "",
        "Verdict": "",
        "Error": "",
        "ProxySettings": null,
        "ProbeName": "",
        "ProbeServer": "",
        "ProbeAddresses": null,
        "DNSVerdict": "",
        "DNSError": ""
      }
    },
    "application_health": null,
    "public_velocimetro_result": {
      "trace": {
        "TotalDuration": 0,
        "DNSLookup": 0,
        "TCPConnection": 0,
        "TLSHandshake": 0,
        "ServerProcessing": 0,
        "ContentTransfer": 0
      },
      "speed": {
        "PingMs": 0,
        "JitterMs": 0,
        "PacketLossPercent": 0,
        "DownloadMbps": 0,
        "UploadMbps": 0,
        "TotalDuration": 0,
        "network_metadata": {
          "detected_ip": "",
          "x_forwarded_for": "",
          "x_real_ip": "",
          "isp": "",
          "asn": "",
          "city": "",
          "region": "",
          "country": "",
          "whois_source": ""
        },
        "LoadedLatencyDownloadMs": 0,
        "LoadedLatencyDownloadP90Ms": 0,
        "LoadedLatencyUploadMs": 0,
        "LoadedLatencyUploadP90Ms": 0
      }
    },
    "estadual_velocimetro_result": {
      "trace": {
        "TotalDuration": 0,
        "DNSLookup": 0,
        "TCPConnection": 0,
        "TLSHandshake": 0,
        "ServerProcessing": 0,
        "ContentTransfer": 0
      },
      "speed": {
        "PingMs": 0,
        "JitterMs": 0,
        "PacketLossPercent": 0,
        "DownloadMbps": 0,
        "UploadMbps": 0,
        "TotalDuration": 0,
        "network_metadata": {
          "detected_ip": "",
          "x_forwarded_for": "",
          "x_real_ip": "",
          "isp": "",
          "asn": "",
          "city": "",
          "region": "",
          "country": "",
          "whois_source": ""
        },
        "LoadedLatencyDownloadMs": 0,
        "LoadedLatencyDownloadP90Ms": 0,
        "LoadedLatencyUploadMs": 0,
        "LoadedLatencyUploadP90Ms": 0
      }
    },
    "public_speedtest_result": {
      "client_metadata": {
        "ip": "",
        "isp": "",
        "country": "",
        "lat": "",
        "lon": ""
      },
      "server_name": "",
      "server_host": "",
      "ping_ms": 0,
      "jitter_ms": 0,
      "download_mbps": 0,
      "upload_mbps": 0
    },
    "deep_health_results": null
  },
  "analysis": {
    "overall_status": "",
    "cpu_status": "",
    "memory_status": "",
    "disk_read_latency_status": "",
    "disk_write_latency_status": "",
    "disk_usage_status": "",
    "gateway_ping_status": "",
    "rede_estadual_ping_status": "",
    "internet_ping_status": "",
    "rede_estadual_dns_status": "",
    "internet_dns_status": "",
    "system_dns_status": "",
    "estadual_connectivity_status": "",
    "vpn_analysis": {
      "is_detected": false,
      "likelihood": 0,
      "factors": null,
      "status": ""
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
    "public_speedtest_ping_status": "",
    "public_speedtest_jitter_status": "",
    "public_speedtest_download_status": "",
    "public_speedtest_upload_status": "",
    "deep_health_status": "",
    "app_health_analysis": null,
    "deep_health_analysis": null,
    "high_cpu_processes": null,
    "high_memory_processes": null,
    "infra_status": "",
    "public_bufferbloat_status": "",
    "estadual_bufferbloat_status": "",
    "dns_answer_comparisons": null,
    "dns_consistency_status": "",
    "interception_status": "",
    "dns_rewrite_status": "",
    "diagnosis": {
      "segment": "",
      "status": "",
      "summary": "",
      "confidence": "",
      "evidence": null,
      "overall_reasons": null
    }
  },
  "status_page": null
})";

// kZeroReport without its layout (no text in it holds white space).
std::string compact(std::string_view indented) {
  // Spaces and newlines are dropped wherever they stand, inside quoted strings too. That suits
  // kZeroReport but would damage the filled report, where "Destination Host Unreachable" would
  // lose its spaces.
  std::string out;
  for (char c : indented) {
    if (c != ' ' && c != '\n') out += c;
  }
  return out;
}

// EXPECT is used because ASSERT macros can only stand in functions returning void. A text that
// does not parse therefore fails the test but still returns a value.
base::Time timeAt(std::string_view rfc3339) {
  auto [t, err] = base::ParseRFC3339(rfc3339);
  EXPECT_FALSE(err) << err.message();
  return t;
}

// No style is passed, so this gives the compact form, which is what the fragments and the
// compacted zero report are written in. As in timeAt, an error is recorded and the text is
// returned all the same.
std::string encode(const AnalyzedReport& report) {
  auto [text, err] = json::Encode(report);
  EXPECT_FALSE(err) << err.message();
  return text;
}

// A run in which every kind of member holds something, including the members
// that are left out when empty, both empty and filled.
AnalyzedReport filledReport() {
  using std::chrono::milliseconds;
  // Many records below are filled by position, so the order of values must follow the order in
  // which the members are declared. Swapping two members of the same type would still compile and
  // only show up in the encoded text.
  AnalyzedReport doc;
  FullReport& r = doc.Report;
  r.ID = "0123456789abcdef0123456789abcdef";
  // The zero report has no public_id key at all, so this value is what makes the key appear,
  // directly after id.
  r.PublicID = "K7Q2M9";
  r.Source = {"gui", "kavrilo", "/opt/kavrilo/kavrilo", "1.0.0"};
  // Nine fractional digits and an offset other than UTC show that neither is rounded, shortened or
  // converted: the encoded text has to repeat this string exactly.
  r.Timestamp = timeAt("2025-10-14T09:30:00.123456789-03:00");
  // The map starts out absent, which is written as null. It must be created before the loop below
  // dereferences it.
  r.StepTimings.emplace();
  const char* steps[] = {"preflight",
                         "sysmetrics",
                         "nethealth",
                         "apphealth",
                         "velocimetro_internet",
                         "velocimetro_estadual",
                         "public_speedtest",
                         "deephealth"};
  // Each step gets its position in run order as its time: preflight 1, sysmetrics 2, up to
  // deephealth 8. The document sorts by key instead, so apphealth comes first with 4 and
  // deephealth second with 8, and a mixed-up pair would be noticed.
  int64_t ms = 1;
  for (const char* step : steps) (*r.StepTimings)[step] = ms++;
  r.TotalDurationMs = 400123;
  // The first step has an empty error and the second has a text, so one list covers both the
  // omitted and the written key.
  r.ExecutionLog.Steps = {{"preflight", true, true, ""}, {"nethealth", true, false, "falha"}};
  r.ExecutionScore = "7/8";
  r.Preflight = {true, true, false, false, false};
  sysmetrics::Metrics& m = r.SysMetrics;
  m.OS = "darwin";
  m.HostID = "host-1";
  m.CPUPhysicalCores = 4;
  m.CPULogicalCores = 8;
  m.CPUUsagePercent = 12.5;
  m.TotalMemoryGB = 15.999996185302734;
  // The memory percentage is a float on purpose. Widened to double, 0.1f would print as
  // 0.10000000149011612, whereas the document has to say 0.1.
  m.TopCPUProcs = {{4242, "kworker", 12.5, 0.1f}};
  // Creating the list without adding to it gives [], while the untouched list of the zero report
  // gives null.
  m.TopMemProcs.emplace();
  m.DisksIO = {{"disk0", "/", 1.25, 1.25, 0, 0}};
  m.DisksUsage = {{"/", "apfs", 465.63, 120.5, 25.9}};
  m.AntivirusInfo = "Não detectado";
  nethealth::NetworkHealth& n = r.NetHealth;
  n.InterfaceInfo = {{"en0", "a4:83:e7:01:02:03", {{"192.0.2.10/24"}}, true}};
  n.SystemDNS.Servers = {{"192.0.2.53"}};
  // Durations are written as whole nanoseconds: the maximum of 9 ms becomes 9000000 and the jitter
  // of 850 microseconds becomes 850000. Errors and Duplicates get different values, 1 and 2, so
  // that exchanging them would show.
  n.GatewayPing = {"192.0.2.1",
                   100,
                   99,
                   1,
                   milliseconds(3),
                   milliseconds(1),
                   milliseconds(9),
                   std::chrono::microseconds(850),
                   1,
                   2,
                   {{{"192.0.2.1", "Destination Host Unreachable", 1}}}};
  n.TargetPings.emplace();
  // The first lookup has addresses and an empty error, the second has no address list and an
  // error. Here the empty error is still written, as "Error":"", and the missing list becomes
  // null.
  n.DNSQueries = {{"portal.example", "192.0.2.53", milliseconds(12), {{"198.51.100.7"}}, ""},
                  {"intra.example", "192.0.2.53", milliseconds(30), std::nullopt, "no such host"}};
  n.Traceroutes = {
      {{"198.51.100.7",
        {{{1,
           "192.0.2.1",
           milliseconds(2),
           false,
           {{{}, {"192.0.2.1", milliseconds(2), ""}, {"192.0.2.1", milliseconds(3), "!H"}}}}}}},
       {"10.1.1.2", {{{1, "", {}, false}}}}}};
  n.TracerouteMode = "sequential";
  n.PingCmd = "ping -c 100 -i 0.4";
  // A metric of 0 is left out of the document and 3 is written, so the two routes cover both sides
  // of that rule.
  n.RoutingTable = {{"Default (0.0.0.0)", "192.0.2.1", "en0", 0},
                    {"10.0.0.0", "10.0.0.1", "utun4", 3}};
  n.EstadualDivergency = true;
  // The five phases add up to the total: 10 + 20 + 30 + 50 + 10 = 120 ms, written as 120000000.
  r.AppHealth = {{"https://portal.example", false, "200 OK", "", milliseconds(120),
                  milliseconds(10), milliseconds(20), milliseconds(30), milliseconds(50),
                  milliseconds(10)}};
  r.PublicVelocimetroResult.Trace.TotalDuration = std::chrono::milliseconds(1500);
  r.PublicVelocimetroResult.Speed.PingMs = 18.25;
  r.PublicVelocimetroResult.Speed.Metadata.DetectedIP = "198.51.100.20";
  // Only this result gets an error. The public one keeps its empty error, so the same record type
  // is seen with and without the key.
  r.EstadualVelocimetroResult.Error = "Etapa ignorada pelo usuário";
  r.PublicSpeedtestResult.ClientMetadata.IP = "198.51.100.20";
  r.PublicSpeedtestResult.DownloadMbps = 93.4;
  // The second hit is one and a half seconds after the first, and its fraction has to come out as
  // ".5" without trailing zeros. Only that hit carries an error.
  r.DeepHealthResults = {
      {"https://portal.example/healthz",
       {{{timeAt("2025-10-14T09:35:00-03:00"), 120, 200, true, true, ""},
         {timeAt("2025-10-14T09:35:01.5-03:00"), 10000, 0, false, false, "timeout"}}}}};

  AnalysisResults& a = doc.Analysis;
  a.OverallStatus = kStatusWarning;
  a.EstadualConnectivityStatus = kStatusDivergence;
  // This key is missing from kZeroReport because an empty value is omitted. Once set, it stands
  // between the connectivity status and the VPN analysis.
  a.EstadualDivergencyStatus = kStatusDivergence;
  a.VPNAnalysis = {true, 70, {{"Endereço em pool de VPN"}}, std::string(kStatusInfo)};
  AnalyzedEndpointResult endpoint;
  endpoint.URL = "https://portal.example";
  endpoint.OverallStatus = "DOWN";
  endpoint.Error = "timeout";
  endpoint.TotalTime = milliseconds(15000);
  a.AppHealthAnalysis = {endpoint};
  AnalyzedDeepHealthResult deep;
  deep.URL = "https://portal.example/healthz";
  deep.OverallStatus = kStatusBad;
  deep.FailureSummary = "1 falha";
  // This is the mean of the two hits above, (120 + 10000) / 2 = 5060. The hit counters stay at 0,
  // and the expected fragment relies on that.
  deep.AvgTimeMs = 5060;
  // Both count maps are filled against their sorted order, "200" before "0" and "true" before
  // "false", so the output shows that sorting takes place.
  deep.StatusCodeCounts = {{{"200", 1}, {"0", 1}}};
  deep.BodyMatchCounts = {{{"true", 1}, {"false", 1}}};
  // The second, default-made entry shows failure_summary being left out: its total_hits directly
  // follows overall_status.
  a.DeepHealthAnalysis = {deep, AnalyzedDeepHealthResult{}};
  a.HighCPUProcesses = {{"kworker"}};
  a.HighMemoryProcesses.emplace();
  a.InfraStatus = kStatusGood;

  // The innermost issue is built first because its parent takes it as a child. Having no child
  // list, it is written without a children key, whereas its parent has one.
  statuspage::Issue grandchild{"Banco", "degraded", "", std::nullopt};
  statuspage::Issue child{"Sistemas", "Normal", "", {{grandchild}}};
  // The first snapshot has an empty error, which is omitted, and the second has one. Its issue
  // list is present but empty, so it must appear as [] and not vanish or turn into null.
  doc.StatusPage = {{"start", timeAt("2025-10-14T09:30:00-03:00"), "operational", "", {{child}}},
                    {"end", timeAt("2025-10-14T09:37:00Z"), "unreachable",
                     "status page retornou HTTP 503", std::vector<statuspage::Issue>{}}};
  return doc;
}

TEST(ReportDocument, ZeroReportIsWrittenMemberByMember) {
  AnalyzedReport zero;

  // The comparison is exact down to the two-space indentation and the absence of a newline after
  // the last brace. Adding, renaming or moving a member therefore means editing kZeroReport as
  // well.
  auto [indented, err] = json::Encode(zero, json::Style::kIndented);
  ASSERT_FALSE(err) << err.message();
  EXPECT_EQ(indented, kZeroReport);
  EXPECT_EQ(encode(zero), compact(kZeroReport));
}

TEST(ReportDocument, MembersLeftOutOnlyWhereTheDocumentSaysSo) {
  const std::string text = encode(filledReport());
  struct Case {
    const char* rule;
    const char* fragment;
  };
  const Case cases[] = {
      {"public_id follows id once the upload gave a locator",
       R"({"report":{"id":"0123456789abcdef0123456789abcdef","public_id":"K7Q2M9","source":{)"},
      {"step timings in alphabetical order of the step identifiers",
       R"("step_timings_ms":{"apphealth":4,"deephealth":8,"nethealth":3,"preflight":1,)"
       R"("public_speedtest":7,"sysmetrics":2,"velocimetro_estadual":6,"velocimetro_internet":5},)"},
      {"times keep their offset and fraction",
       R"("timestamp":"2025-10-14T09:30:00.123456789-03:00","step_timings_ms")"},
      {"a step's error only when it has one",
       R"("steps":[{"name":"preflight","attempted":true,"success":true},)"
       R"({"name":"nethealth","attempted":true,"success":false,"error":"falha"}])"},
      {"memory percent in single precision",
       R"("TopCPUProcs":[{"PID":4242,"Name":"kworker","CPUPercent":12.5,"MemoryPercent":0.1}],)"
       R"("TopMemProcs":[],)"},
      {"disk usage under declared keys",
       R"("DisksUsage":[{"path":"/","fstype":"apfs","total_gb":465.63,"used_gb":120.5,)"
       R"("used_percent":25.9}])"},
      {"lookup error written even when empty",
       R"("DNSQueries":[{"Domain":"portal.example","Server":"192.0.2.53","LookupTime":12000000,)"
       R"("Addresses":["198.51.100.7"],"Error":""},{"Domain":"intra.example",)"
       R"("Server":"192.0.2.53","LookupTime":30000000,"Addresses":null,"Error":"no such host"}])"},
      {"traceroutes keyed by target in sorted order",
       R"("Traceroutes":{"10.1.1.2":[{"TTL":1,"Address":"","Latency":0,"Success":false,)"
       R"("Probes":null}],"198.51.100.7":[{"TTL":1,"Address":"192.0.2.1","Latency":2000000,)"
       R"("Success":false,"Probes":[{"Address":"","Latency":0,"Flag":""},)"
       R"({"Address":"192.0.2.1","Latency":2000000,"Flag":""},)"
       R"({"Address":"192.0.2.1","Latency":3000000,"Flag":"!H"}]}]},)"},
      {"ping errors after the round-trip figures",
       R"("MaxLatency":9000000,"Jitter":850000,"Errors":1,"Duplicates":2,)"
       R"("ICMPErrors":[{"From":"192.0.2.1","Message":"Destination Host Unreachable","Count":1}]},)"},
      {"metric left out when 0, written when not",
       R"~("RoutingTable":[{"destination":"Default (0.0.0.0)","gateway":"192.0.2.1",)~"
       R"("interface":"en0"},{"destination":"10.0.0.0","gateway":"10.0.0.1",)"
       R"("interface":"utun4","metric":3}],"EstadualDivergency":true,"Interception":{)"},
      {"endpoint error written even when empty",
       R"("application_health":[{"URL":"https://portal.example","IsSanityCheck":false,)"
       R"("Status":"200 OK","Error":"","TotalTime":120000000,)"},
      {"velocimetro error left out when empty",
       R"("whois_source":""},)"
       R"("LoadedLatencyDownloadMs":0,"LoadedLatencyDownloadP90Ms":0,"LoadedLatencyUploadMs":0,)"
       R"("LoadedLatencyUploadP90Ms":0}},"estadual_velocimetro_result":{"trace":{"TotalDuration":0,)"},
      {"velocimetro error written when set",
       R"("whois_source":""},)"
       R"("LoadedLatencyDownloadMs":0,"LoadedLatencyDownloadP90Ms":0,"LoadedLatencyUploadMs":0,)"
       R"("LoadedLatencyUploadP90Ms":0},"error":"Etapa ignorada pelo usuário"},"public_speedtest_result")"},
      {"public speed test error left out when empty",
       R"("download_mbps":93.4,"upload_mbps":0},"deep_health_results")"},
      {"deep health hit error only when it has one",
       R"("hits":[{"timestamp":"2025-10-14T09:35:00-03:00","response_time_ms":120,)"
       R"("status_code":200,"body_match":true,"is_up":true},)"
       R"({"timestamp":"2025-10-14T09:35:01.5-03:00","response_time_ms":10000,"status_code":0,)"
       R"("body_match":false,"is_up":false,"error":"timeout"}]}])"},
      {"divergency grade written when set",
       R"("estadual_connectivity_status":"⚠️ Divergência",)"
       R"("estadual_divergency_status":"⚠️ Divergência","vpn_analysis":{"is_detected":true,)"
       R"("likelihood":70,"factors":["Endereço em pool de VPN"],"status":"ℹ️ Info"},)"},
      {"analyzed endpoint error written when set",
       R"("app_health_analysis":[{"url":"https://portal.example","overall_status":"DOWN",)"
       R"("error":"timeout","total_time":15000000000,"dns_lookup_status":"",)"},
      {"failure summary only when set, counts maps sorted",
       R"("deep_health_analysis":[{"url":"https://portal.example/healthz",)"
       R"("overall_status":"❌ Ruim","failure_summary":"1 falha","total_hits":0,)"
       R"("successful_hits":0,"failed_hits":0,"avg_time_ms":5060,"min_time_ms":0,)"
       R"("max_time_ms":0,"std_dev_time_ms":0,"status_code_counts":{"0":1,"200":1},)"
       R"("body_match_counts":{"false":1,"true":1}},{"url":"","overall_status":"",)"
       R"("total_hits":0,)"},
      {"process lists: null when never made, [] when empty",
       R"("high_cpu_processes":["kworker"],"high_memory_processes":[],"infra_status":"✅ Bom",)"},
      {"snapshot error and issue children only when present",
       R"("status_page":[{"step_id":"start","timestamp":"2025-10-14T09:30:00-03:00",)"
       R"("global_state":"operational","issues":[{"name":"Sistemas","status":"Normal",)"
       R"("message":"","children":[{"name":"Banco","status":"degraded","message":""}]}]},)"
       R"({"step_id":"end","timestamp":"2025-10-14T09:37:00Z","global_state":"unreachable",)"
       R"("error":"status page retornou HTTP 503","issues":[]}]})"},
  };
  // A fragment may match anywhere in the text, so it has to include enough neighbouring keys to be
  // unmistakable. EXPECT lets the remaining rules be checked after one fails, and the trace names
  // the rule.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    EXPECT_THAT(text, HasSubstr(c.fragment));
  }
}

TEST(ReportDocument, NotFiniteNumberFailsTheWholeDocument) {
  // JSON has no notation for NaN or infinity, so encoding has to report an error instead of
  // inventing a value.
  for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(bad);
    AnalyzedReport doc = filledReport();
    // The bad number sits well inside the document, after the id, the timestamp and the step log.
    // The empty text expected below means that none of those earlier members may be returned as a
    // partial document.
    doc.Report.SysMetrics.CPUUsagePercent = bad;
    for (json::Style style : {json::Style::kCompact, json::Style::kIndented}) {
      auto [text, err] = json::Encode(doc, style);
      EXPECT_TRUE(err);
      EXPECT_EQ(text, "");
    }
  }
}

TEST(ReportDocument, ReadsBackWhatItWrites) {
  struct Case {
    const char* name;
    std::string text;
    std::string want;
  };
  // This text serves as both input and expected output, so the case holds when decoding loses
  // nothing that the encoder writes, including the difference between null and [].
  std::string filled = encode(filledReport());
  std::string withUnknown(kZeroReport);
  // Position 1 is just after the opening brace, and the inserted text ends with a comma so that
  // "report" can follow. The unknown members include an object with a nested array, which the
  // decoder has to skip as a whole.
  withUnknown.insert(1, R"("format_version": 2, "extra": {"a": [1, null]},)");
  // The search runs after the first insertion, which has shifted all later positions. This puts an
  // unknown member inside network_health, so skipping is tested in a nested record as well as at
  // the top.
  withUnknown.insert(withUnknown.find("\"PingCmd\""), R"("SpeedMode": "fast", )");
  // The members after infra_status came later; older documents lack them.
  std::string older(kZeroReport);
  // The match starts at the comma after infra_status. Removing that comma together with the
  // members keeps the shortened text valid JSON.
  const auto newer = older.find(",\n    \"public_bufferbloat_status\"");
  // The cut ends at the first closing brace after "diagnosis", which works because that object
  // contains no other object. The length is the position after that brace minus the start of the
  // cut. A member added after diagnosis, or an object inside it, would need a different end.
  older.erase(newer, older.find("}", older.find("\"diagnosis\"")) + 1 - newer);
  const Case cases[] = {
      {"zero document", std::string(kZeroReport), compact(kZeroReport)},
      {"members the records do not have are ignored", withUnknown, compact(kZeroReport)},
      {"a document written before the newer analysis members reads back", older,
       compact(kZeroReport)},
      {"filled document", filled, filled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new report for each case keeps values decoded earlier from hiding a member that the
    // present text lacks. Members absent from the older document stay at their defaults, so it
    // encodes to the full zero report.
    AnalyzedReport doc;
    base::Error err = json::Decode(c.text, doc);
    // Unlike the check below, this one leaves the whole test on failure, so later cases do not
    // run.
    ASSERT_FALSE(err) << err.message();
    EXPECT_EQ(encode(doc), c.want);
  }
}

TEST(StatusIndicator, TextsAreExactUtf8) {
  struct Case {
    std::string_view text;
    size_t bytes;
  };
  // Lengths are in bytes, not characters. "✅ Bom" is 3 + 1 + 3 = 7, and "ℹ️ Info" is 11 because
  // its sign is followed by an invisible variation selector: 3 + 3 + 1 + 4. An editor that drops
  // the selector or changes how an accented letter is composed would alter the count while the
  // text looks the same.
  const Case cases[] = {{kStatusGood, 7},       {kStatusWarning, 16},   {kStatusBad, 8},
                        {kStatusInfo, 11},      {kStatusReachable, 14}, {kStatusUnreachable, 19},
                        {kStatusDivergence, 19}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.text.size(), c.bytes);
  }
}

}  // namespace
}  // namespace kavrilo::report
