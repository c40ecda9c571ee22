// Rendering the detailed text report of a full-size run: every section, the
// built-in number of quick-health (25) and deep-inspection (9) endpoints,
// five status page snapshots with issue trees, and a routing table of 600
// routes, the largest a VPN client's table was seen to be. A typical table
// of 30 routes is measured too.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "presenter/report_text.h"
#include "report/analyzed_report.h"

namespace {

using namespace kavrilo;
using std::chrono::microseconds;
using std::chrono::milliseconds;

// These labels hold multi-byte UTF-8 characters, so text_bytes counts more than the visible
// characters. They are string views, which is why each use converts them to std::string
// explicitly.
constexpr std::string_view kGood = "✅ Bom";
constexpr std::string_view kWarn = "⚠️ Atenção";

std::string n(const char* prefix, int i) { return prefix + std::to_string(i); }

// The index shifts the four latencies by i microseconds, which keeps minimum, average and maximum
// in order; packet counts and loss are the same for each target.
nethealth::PingResult ping(std::string target, int i) {
  return {.Target = std::move(target),
          .PacketsSent = 100,
          .PacketsRecv = 99,
          .PacketLossPercent = 1,
          .AvgLatency = microseconds(12345 + i),
          .MinLatency = microseconds(8000 + i),
          .MaxLatency = microseconds(45678 + i),
          .Jitter = microseconds(2345 + i)};
}

// Builds a tree with three children per level, depth levels below the root. Children are numbered
// i * 10 + c, so root 1 has 10 to 12, and 10 has 100 to 102. Leaves are in outage while their
// ancestors say OK, so the outages are found only by descending. A leaf's Children stays unset.
// Each level triples the leaves: depth 2 gives 1 + 3 + 9 = 13 issues.
statuspage::Issue issueTree(int depth, int i) {
  statuspage::Issue issue{.Name = n("Serviço ", i), .Status = depth == 0 ? "outage" : "OK"};
  if (depth > 0) {
    std::vector<statuspage::Issue> children;
    for (int c = 0; c < 3; ++c) children.push_back(issueTree(depth - 1, i * 10 + c));
    issue.Children = std::move(children);
  }
  return issue;
}

// Writes both halves of the document by hand, the raw report and its grading, without calling the
// analyzer, so the verdicts are literals that do not follow from the figures. The routes argument
// changes the routing table alone.
report::AnalyzedReport fullSizeReport(int routes) {
  report::AnalyzedReport doc;
  // References into doc, so filling r and a fills the document that is returned.
  report::FullReport& r = doc.Report;
  report::AnalysisResults& a = doc.Analysis;
  r.ID = "3f2a9c0e8b7d4c1a9e6f5d4c3b2a1908";
  r.Source.ClientVersion = "1.0.0";
  r.Timestamp.secondsSinceYear1 = 63'895'000'000;
  // The offset in seconds, -10800, and the zone name state the same zone and must be changed
  // together.
  r.Timestamp.offsetSeconds = -3 * 3600;
  r.Timestamp.zoneName = "-03";
  r.StepTimings = std::map<std::string, int64_t>{{"preflight", 12},
                                                 {"sysmetrics", 5234},
                                                 {"nethealth", 84321},
                                                 {"apphealth", 3456},
                                                 {"velocimetro_internet", 71234},
                                                 {"velocimetro_estadual", 70555},
                                                 {"public_speedtest", 25125},
                                                 {"deephealth", 91005}};
  std::vector<report::ExecutionStep> steps;
  // These initialisers are positional: name, attempted, success and error text. Reordering the
  // fields of ExecutionStep could swap the two flags without a compile error.
  for (const char* step : {"preflight", "sysmetrics", "nethealth", "apphealth"}) {
    steps.push_back({step, true, true, ""});
  }
  steps.push_back({"velocimetro_internet", true, false, "erro de conexão: tempo esgotado"});
  r.ExecutionLog.Steps = std::move(steps);
  r.ExecutionScore = "7/8";
  r.Preflight = {.CanPing = true, .CanTraceroute = true, .CanViewRoutes = true};

  sysmetrics::Metrics& m = r.SysMetrics;
  m.OS = "linux";
  m.Arch = "amd64";
  m.Platform = "debian";
  m.Hostname = "estacao-07";
  m.CPUModel = "Intel(R) Core(TM) i5-8250U CPU @ 1.60GHz";
  m.CPUPhysicalCores = 4;
  m.CPULogicalCores = 8;
  m.CPUUsagePercent = 37.456;
  m.TopCPUProcs =
      std::vector<sysmetrics::ProcessInfo>{{1, "chromium", 23.5, 8.25},
                                           {2, "Serviço de Sincronização Ótimo", 6.1, 1.5},
                                           {3, "Xorg", 1, 1}};
  // One list serves for both rankings because its CPU and memory shares both fall from first to
  // last.
  m.TopMemProcs = m.TopCPUProcs;
  // Positional values: device, mount point, read and write rates, then read and write latencies.
  // The second disk has no reads, so its read rate and read latency are both zero.
  m.DisksIO = std::vector<sysmetrics::DiskIOStats>{{"nvme0n1", "/", 12.3, 3.5, 0.4, 1.9},
                                                   {"sda", "/home", 0, 120.25, 0, 12.5}};
  m.DisksUsage = std::vector<sysmetrics::DiskUsageStats>{{"/", "ext4", 233.5, 101.2, 43.4},
                                                         {"/home", "xfs", 931.5, 850, 91.2}};

  nethealth::NetworkHealth& h = r.NetHealth;
  std::vector<nethealth::InterfaceInfo> interfaces;
  for (int i = 0; i < 6; ++i) {
    interfaces.push_back({.Name = n("en", i),
                          .MAC = "3c:52:82:1a:9f:04",
                          .IPAddresses = std::vector<std::string>{n("192.168.0.", i) + "/24",
                                                                  "fe80::1/64", "127.0.0.1/8"}});
  }
  h.InterfaceInfo = std::move(interfaces);
  h.SystemDNS.Servers = std::vector<std::string>{"192.168.15.1", "10.1.1.53", "10.1.1.54"};
  h.GatewayPing = ping("192.168.15.1", 0);
  std::vector<nethealth::PingResult> pings;
  for (int i = 0; i < 6; ++i) pings.push_back(ping(n("10.1.1.", i), i));
  h.TargetPings = std::move(pings);
  std::vector<nethealth::DNSQueryResult> queries;
  // Six domains on five servers give 30 queries. The lookup time depends on the server alone and
  // runs from 1999 to 2003 µs, on both sides of 2 ms.
  for (int d = 0; d < 6; ++d) {
    for (int s = 0; s < 5; ++s) {
      queries.push_back({.Domain = n("dominio", d) + ".estado.gov",
                         .Server = n("10.1.1.", s),
                         .LookupTime = microseconds(1999 + s),
                         .Addresses = std::vector<std::string>{n("10.1.5.", d)}});
    }
  }
  h.DNSQueries = std::move(queries);
  std::map<std::string, json::List<nethealth::TraceHop>> traces;
  for (int t = 0; t < 4; ++t) {
    std::vector<nethealth::TraceHop> hops;
    for (int i = 1; i <= 30; ++i) {
      // Hops 7, 14, 21 and 28 are marked as failed but keep their address and latency, so success
      // has to be read from the flag. Latency rises from 1345 µs to 30345 µs at hop 30.
      hops.push_back({i, n("10.0.0.", i), microseconds(1000 * i + 345), i % 7 != 0});
    }
    traces[n("10.1.2.", t)] = std::move(hops);
  }
  h.Traceroutes = std::move(traces);
  h.TracerouteCmd = "traceroute -n -q 1 -w 1 -m 30";
  h.PingCmd = "ping -c 100 -i 0.2";
  std::vector<nethealth::RouteEntry> table;
  for (int i = 0; i < routes; ++i) {
    table.push_back({n("10.", i % 250) + ".0.0/16", "10.200.0.1", "utun3", i % 3 == 0 ? 0 : 50});
  }
  h.RoutingTable = std::move(table);
  h.EstadualDivergency = true;

  a.OverallStatus = a.InfraStatus = a.CPUStatus = std::string(kWarn);
  a.VPNAnalysis = {.IsDetected = true,
                   .Likelihood = 70,
                   .Factors = std::vector<std::string>{"Interface suspeita encontrada: utun3",
                                                       "Rota Split-Tunneling para Rede "
                                                       "Corporativa (10.x): 10.0.0.0/16 via utun3"},
                   .Status = std::string(kWarn)};
  std::vector<report::AnalyzedEndpointResult> endpoints;
  for (int i = 0; i < 25; ++i) {
    // Every fifth endpoint is down, 5 of 25, and still carries full timings and phase labels. The
    // handshake warning follows a different step, every fourth, so endpoints 0 and 20 have both
    // and the others one or neither.
    endpoints.push_back({.URL = n("https://sistemas.estado.gov/servicos/consulta/", i),
                         .OverallStatus = i % 5 == 0 ? "DOWN" : "200 OK",
                         .Error = i % 5 == 0 ? "context deadline exceeded" : "",
                         .TotalTime = milliseconds(350 + i),
                         .DNSLookupStatus = std::string(kGood),
                         .TCPConnectionStatus = std::string(kGood),
                         .TLSHandshakeStatus = std::string(i % 4 == 0 ? kWarn : kGood),
                         .TTFBStatus = std::string(kGood),
                         .RawDNSLookup = microseconds(12345),
                         .RawTCPConnection = microseconds(8000),
                         .RawTLSHandshake = microseconds(25000 + i),
                         .RawServerProcessing = microseconds(300400)});
  }
  a.AppHealthAnalysis = std::move(endpoints);
  std::vector<report::AnalyzedDeepHealthResult> deep;
  for (int i = 0; i < 9; ++i) {
    // The hit counts are the same for each endpoint; the failure summary is filled for 0, 3 and 6
    // and empty for the rest.
    deep.push_back({.URL = n("https://api.estado.gov/saude/verificacao/", i),
                    .OverallStatus = std::string(kGood),
                    .FailureSummary = i % 3 == 0 ? "2 falhas (timeout)" : "",
                    .TotalHits = 30,
                    .SuccessfulHits = 28,
                    .AvgTimeMs = 42.5,
                    .MinTimeMs = 38,
                    .MaxTimeMs = 610});
  }
  a.DeepHealthAnalysis = std::move(deep);

  r.PublicVelocimetroResult.Speed = {.PingMs = 18.4, .DownloadMbps = 95.6, .UploadMbps = 40.1};
  // Has to come after the assignment to Speed, which replaces the whole struct and would clear the
  // address. The copy on the next line comes last so that it takes the address along.
  r.PublicVelocimetroResult.Speed.Metadata.DetectedIP = "177.22.10.5";
  r.EstadualVelocimetroResult.Speed = r.PublicVelocimetroResult.Speed;
  r.PublicSpeedtestResult = {
      .ClientMetadata = {"177.22.10.5", "Operadora", "Brazil", "-16.6", "-49.2"},
      .ServerName = "Goiânia",
      .ServerHost = "speedtest.exemplo.net.br:8080",
      .PingMs = 14.1};

  std::vector<statuspage::Snapshot> snapshots;
  // Each snapshot holds trees of 13 and 4 issues, 85 over the five captures. All share the
  // report's timestamp, so r.Timestamp must be set before this loop.
  for (const char* step : {"start", "nethealth", "apphealth", "deephealth", "end"}) {
    snapshots.push_back(
        {.StepID = step,
         .Timestamp = r.Timestamp,
         .Issues = std::vector<statuspage::Issue>{issueTree(2, 1), issueTree(1, 2)}});
  }
  doc.StatusPage = std::move(snapshots);
  return doc;
}

// The document is built once before the loop, so the timing covers formatting and the freeing of
// the text, not the fixture.
void BM_FormatFullReport(benchmark::State& state) {
  const report::AnalyzedReport doc = fullSizeReport(static_cast<int>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = presenter::FormatFullReport(doc);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  // The size of the last text produced, reported beside the time so that a change in speed can be
  // weighed against a change in output length.
  state.counters["text_bytes"] = static_cast<double>(bytes);
}
// The argument is the number of routes. Everything else in the document is equal, so the gap
// between the two results is the cost of 570 more table rows.
BENCHMARK(BM_FormatFullReport)->Arg(600)->Arg(30)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
