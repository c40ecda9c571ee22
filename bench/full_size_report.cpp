/*
 * Builds a fixed complete run and its status page captures from literals, loop indices and the
 * built-in configuration, with no clock, network or random source, so that repeated benchmark runs
 * work on equal data. FullSizeReport fills one section after another from the helpers above it,
 * and FullSizeSnapshots builds the captures separately. Both take their times from the same start
 * instant through at(). Ping targets, DNS servers and domains, traceroute targets and endpoints
 * come from the configuration, so a change there changes the report's size, while several arrays
 * and indices here are written by hand and have to keep up with it.
 */
#include "full_size_report.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "config/deployment.h"
#include "config/settings.h"
#include "config/targets.h"

namespace kavrilo::bench {

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

// In step order, and parallel to the timings in FullSizeReport, which pairs the two by index. A
// step added here needs a timing there, a higher loop bound and a new score text.
constexpr const char* kStepIDs[] = {"preflight",
                                    "sysmetrics",
                                    "nethealth",
                                    "apphealth",
                                    "velocimetro_internet",
                                    "velocimetro_estadual",
                                    "public_speedtest",
                                    "deephealth"};

// Moves a fixed start instant by whole seconds, so each result keeps the same fraction,
// .123456789. The long fraction gives the encoder a timestamp with all nine digits to write.
base::Time at(int64_t secondsAfterStart) {
  base::Time t = base::ParseRFC3339("2025-10-14T09:30:00.123456789-03:00").value;
  t.secondsSinceYear1 += secondsAfterStart;
  return t;
}

sysmetrics::Metrics metrics() {
  sysmetrics::Metrics m{
      .OS = "linux",
      .Platform = "debian",
      .PlatformVersion = "12.7",
      .Arch = "x86_64",
      .Hostname = "estacao-042",
      .HostID = "5f2c1a9e-3b7d-4c8e-9a61-0d4e2b7f8c13",
      .IsVirtual = false,
      .CPUModel = "Intel(R) Core(TM) i5-10400 CPU @ 2.90GHz",
      .CPUPhysicalCores = 6,
      .CPULogicalCores = 12,
      .CPUUsagePercent = 37.48,
      .MemoryUsagePercent = 68.21,
      .TotalMemoryGB = 15.5,
      .UsedMemoryGB = 10.57,
      .AntivirusInfo = "Nenhum antivírus conhecido em execução",
  };
  // Sorted by processor share, while the next list is sorted by memory share. Processes 2211 and
  // 3310 appear in both and carry the same figures in each, as they would if both lists came from
  // one sample.
  m.TopCPUProcs = std::vector<sysmetrics::ProcessInfo>{
      {.PID = 2211, .Name = "chrome", .CPUPercent = 54.2, .MemoryPercent = 12.5f},
      {.PID = 1893, .Name = "Xorg", .CPUPercent = 8.1, .MemoryPercent = 1.9f},
      {.PID = 3310, .Name = "teams", .CPUPercent = 6.7, .MemoryPercent = 7.25f}};
  m.TopMemProcs = std::vector<sysmetrics::ProcessInfo>{
      {.PID = 2211, .Name = "chrome", .CPUPercent = 54.2, .MemoryPercent = 12.5f},
      {.PID = 3310, .Name = "teams", .CPUPercent = 6.7, .MemoryPercent = 7.25f},
      {.PID = 990, .Name = "java", .CPUPercent = 1.2, .MemoryPercent = 5.1f}};
  m.DisksIO = std::vector<sysmetrics::DiskIOStats>{{.Device = "nvme0n1",
                                                    .Mountpoint = "/",
                                                    .ReadMBs = 12.4,
                                                    .WriteMBs = 3.1,
                                                    .AvgReadLatencyMs = 0.42,
                                                    .AvgWriteLatencyMs = 1.7},
                                                   {.Device = "sda",
                                                    .Mountpoint = "/dados",
                                                    .ReadMBs = 0.8,
                                                    .WriteMBs = 0.2,
                                                    .AvgReadLatencyMs = 6.3,
                                                    .AvgWriteLatencyMs = 11.9}};
  m.DisksUsage = std::vector<sysmetrics::DiskUsageStats>{
      {.Path = "/", .Fstype = "ext4", .TotalGB = 233.7, .UsedGB = 121.4, .UsedPercent = 51.9},
      {.Path = "/boot/efi", .Fstype = "vfat", .TotalGB = 0.5, .UsedGB = 0.01, .UsedPercent = 1.2},
      {.Path = "/dados", .Fstype = "ext4", .TotalGB = 915.8, .UsedGB = 802.3, .UsedPercent = 87.6}};
  return m;
}

std::vector<nethealth::InterfaceInfo> interfaces() {
  std::vector<nethealth::InterfaceInfo> list;
  const char* names[] = {"lo",       "enp3s0", "wlp2s0", "docker0", "br-4f1e2a",
                         "veth1a2b", "virbr0", "tun0",   "vmnet8",  "wg0"};
  // The index supplies the last digit of the MAC, which is a two-digit group only while i stays
  // below 10: i = 3 gives 3c:52:82:1a:03:7f. Entry 0, the loopback, has no MAC, and entry 6,
  // virbr0, is the one interface that is down.
  for (int i = 0; i < 10; ++i) {
    list.push_back({
        .Name = names[i],
        .MAC = i == 0 ? "" : "3c:52:82:1a:0" + std::to_string(i) + ":7f",
        .IPAddresses =
            std::vector<std::string>{"192.168." + std::to_string(i) + ".10/24",
                                     "fe80::3e52:82ff:fe1a:" + std::to_string(100 + i) + "/64"},
        .IsUp = i != 6,
    });
  }
  return list;
}

// Derives a whole ping result from its average and loss, so that the figures agree with each
// other. An average of 3.2 ms becomes 3200 µs, with a minimum of 2560, a maximum of 5440 and a
// jitter of 355 µs. The division is on whole microseconds, so it drops the remainder, and
// multiplying first keeps the factors 0.8 and 1.7 from being cut to 0 and 1.
nethealth::PingResult ping(std::string target, double avgMs, double loss) {
  const int64_t sent = 100;
  // The cast truncates, so a whole-number loss keeps the count and the percentage in step: a loss
  // of 1 gives 99 of 100 received.
  const auto recv = static_cast<int64_t>(sent * (100 - loss) / 100);
  const auto avg = microseconds(static_cast<int64_t>(avgMs * 1000));
  return {.Target = std::move(target),
          .PacketsSent = sent,
          .PacketsRecv = recv,
          .PacketLossPercent = loss,
          .AvgLatency = avg,
          .MinLatency = avg * 8 / 10,
          .MaxLatency = avg * 17 / 10,
          .Jitter = avg / 9};
}

nethealth::NetworkHealth networkHealth() {
  const config::NetworkHealthConfig targets =
      config::NetworkHealthTargets(config::kDefaultServerAPI);
  nethealth::NetworkHealth h;
  h.InterfaceInfo = interfaces();
  h.SystemDNS.Servers = std::vector<std::string>{"10.1.1.2", "10.1.1.100"};
  h.GatewayPing = ping("192.168.0.1", 0.84, 0);

  // One average per configured ping target, matched by index. The loop below runs to the number of
  // targets, so this array must have at least that many entries.
  const double latencies[] = {3.2, 2.9, 4.4, 11.8, 18.6, 22.1};
  h.TargetPings.emplace();
  // The fourth target (index 3) loses one packet in a hundred; the others lose none.
  for (size_t i = 0; i < targets.PingTargets.size(); ++i) {
    h.TargetPings->push_back(ping(targets.PingTargets[i], latencies[i], i == 3 ? 1 : 0));
  }

  // Public servers first, then internal ones, then the local resolver address, each asked for
  // every domain below. These are copies because the configuration is const and the lists grow
  // here.
  std::vector<std::string> servers = targets.PublicDNSServers;
  servers.insert(servers.end(), targets.InternalDNSServers.begin(),
                 targets.InternalDNSServers.end());
  servers.push_back("127.0.0.53");
  std::vector<std::string> domains = targets.PublicDomains;
  domains.insert(domains.end(), targets.InternalDomains.begin(), targets.InternalDomains.end());
  h.DNSQueries.emplace();
  int n = 0;
  for (const std::string& server : servers) {
    for (const std::string& domain : domains) {
      ++n;
      h.DNSQueries->push_back({
          .Domain = domain,
          .Server = server,
          .LookupTime = microseconds(4000 + n * 1733),
          .Addresses = std::vector<std::string>{"198.18.10." + std::to_string(n)},
          .Error = "",
      });
    }
  }

  h.Traceroutes.emplace();
  for (const std::string& target : targets.TracerouteTargets) {
    std::vector<nethealth::TraceHop> hops;
    for (int ttl = 1; ttl <= 20; ++ttl) {
      // Hops 7 and 14 do not answer and have an empty address and zero latency. Hop 20 is not a
      // multiple of 7, so every route still ends at its target, with a latency of 18037 µs.
      const bool silent = ttl % 7 == 0;
      hops.push_back({
          .TTL = ttl,
          .Address = silent      ? std::string()
                     : ttl == 20 ? target
                                 : "172.31." + std::to_string(ttl) + ".1",
          .Latency = silent ? base::Duration::zero() : microseconds(900 * ttl + 37),
          .Success = !silent,
      });
    }
    (*h.Traceroutes)[target] = std::move(hops);
  }
  // The command texts agree with the figures above: 20 hops at most, and 100 packets per ping.
  h.TracerouteMode = "ICMP";
  h.TracerouteCmd = "traceroute -I -n -w 1 -q 1 -m 20";
  h.PingCmd = "ping -c 100 -i 0.2";

  h.RoutingTable.emplace();
  h.RoutingTable->push_back({.Destination = "Default (0.0.0.0)",
                             .Gateway = "192.168.0.1",
                             .Interface = "enp3s0",
                             .Metric = 100});
  for (int i = 1; i < 40; ++i) {
    h.RoutingTable->push_back({
        .Destination = (i % 3 == 0 ? "172.17." : "192.168.") + std::to_string(i) + ".0/24",
        .Gateway = i % 2 == 0 ? "0.0.0.0" : "192.168.0.1",
        .Interface = i % 4 == 0 ? "docker0" : "enp3s0",
        .Metric = i % 5 == 0 ? 0 : 100 + i,
    });
  }
  return h;
}

std::vector<apphealth::EndpointResult> appHealth() {
  std::vector<apphealth::EndpointResult> results;
  for (const config::EndpointConfig& endpoint : config::AppHealthEndpoints()) {
    // The position of the result about to be added. Sanity checks are added to the list too, so
    // they use up a number, and each later endpoint gets slightly longer phases than the one
    // before.
    const int64_t k = static_cast<int64_t>(results.size());
    if (endpoint.SanityCheck) {
      results.push_back({.URL = endpoint.URL,
                         .IsSanityCheck = true,
                         .Status = "DOWN",
                         .Error = "dial tcp: lookup teste-sanidade.kavrilo.invalid: no such host"});
      continue;
    }
    const auto dns = microseconds(8000 + k * 2311);
    const auto tcp = microseconds(12000 + k * 1409);
    const auto tls = microseconds(31000 + k * 3701);
    // The server phase is counted from the end of the TCP connection and so contains the TLS
    // handshake. That is why the total leaves tls out: for k = 0 it is 8000 + 12000 + 95000 + 400
    // = 115400 µs. The server figure must stay above the tls one, which holds here for every k
    // since it starts higher and grows faster.
    const auto server = microseconds(95000 + k * 17011);
    const auto transfer = microseconds(400 + k * 97);
    results.push_back({.URL = endpoint.URL,
                       .IsSanityCheck = false,
                       .Status = "200 OK",
                       .Error = "",
                       .TotalTime = dns + tcp + server + transfer,
                       .DNSLookup = dns,
                       .TCPConnection = tcp,
                       .TLSHandshake = tls,
                       .ServerProcessing = server,
                       .ContentTransfer = transfer});
  }
  return results;
}

// Only the ping, the download rate and the address differ between the two callers. Jitter is a
// seventh of the ping and upload a third of the download, so 187.2 Mbit/s down gives 62.4 up; the
// trace is the same for both.
report::VelocimetroResult velocimetro(double pingMs, double downloadMbps, std::string ip) {
  return {
      .Trace = {.TotalDuration = milliseconds(182),
                .DNSLookup = microseconds(12400),
                .TCPConnection = microseconds(9800),
                .TLSHandshake = microseconds(41200),
                .ServerProcessing = microseconds(118300),
                .ContentTransfer = microseconds(600)},
      .Speed = {.PingMs = pingMs,
                .JitterMs = pingMs / 7,
                .PacketLossPercent = 0,
                .DownloadMbps = downloadMbps,
                .UploadMbps = downloadMbps / 3,
                .TotalDuration = std::chrono::milliseconds(70412),
                .Metadata = {.DetectedIP = std::move(ip), .XForwardedFor = "", .XRealIP = ""}},
      .Error = "",
  };
}

std::vector<deephealth::Result> deepHealth() {
  std::vector<deephealth::Result> results;
  const config::DeepHealthConfig settings = config::DeepHealthSettings(config::kDefaultServerAPI);
  for (const deephealth::Config& endpoint : settings.Endpoints) {
    const int e = static_cast<int>(results.size());
    // Hits starts as an empty list rather than an absent one, since the loop adds to it through
    // the pointer operator.
    deephealth::Result result{.URL = endpoint.URL,
                              .Hits = std::vector<deephealth::DeepHealthHitDetail>{}};
    for (int hit = 0; hit < 30; ++hit) {
      // Four hits fail in all: 3, 13 and 23 of the endpoint at index 4, with status 503, and the
      // last hit of the one at index 7, a time-out with status 0. Both indices are positions in
      // the configured list, so a shorter list would lose failures. Successful hits take 80 to 479
      // ms: endpoint 1, hit 10 gives 80 + 423 % 400 = 103.
      const bool failed = (e == 4 && hit % 10 == 3) || (e == 7 && hit == 29);
      result.Hits->push_back({
          .Timestamp = at(300 + e * 10 + hit * 2),
          .ResponseTimeMs = failed ? 10000 : 80 + (hit * 37 + e * 53) % 400,
          .StatusCode = failed ? (e == 4 ? 503 : 0) : 200,
          .BodyMatch = !failed,
          .IsUp = !failed,
          .Error = failed ? (e == 4 ? "status inesperado: 503" : "tempo esgotado") : "",
      });
    }
    results.push_back(std::move(result));
  }
  return results;
}

}  // namespace

report::FullReport FullSizeReport() {
  report::FullReport r;
  r.ID = "9f86d081884c7d659a2feaa0c55ad015";
  r.Source = {.Type = "cli",
              .BinaryName = "kavrilo",
              .FullPath = "/usr/local/bin/kavrilo",
              .ClientVersion = std::string(config::ClientVersion)};
  r.Timestamp = at(0);
  // Milliseconds per step, in the order of kStepIDs. They add up to 353816, and with the 1480
  // added below the run's total is 355296.
  const int64_t timings[] = {12, 2104, 84310, 1920, 70880, 71230, 31840, 91520};
  r.StepTimings.emplace();
  r.ExecutionLog.Steps.emplace();
  int64_t total = 0;
  // The bound, both arrays and the "8/8" score all state the same number of steps and have to
  // change together.
  for (int i = 0; i < 8; ++i) {
    (*r.StepTimings)[kStepIDs[i]] = timings[i];
    r.ExecutionLog.Steps->push_back({.Name = kStepIDs[i], .Attempted = true, .Success = true});
    total += timings[i];
  }
  r.TotalDurationMs = total + 1480;
  r.ExecutionScore = "8/8";
  r.Preflight = {.CanPing = true, .CanTraceroute = true, .CanViewRoutes = true, .CanGetMac = true};
  r.SysMetrics = metrics();
  r.NetHealth = networkHealth();
  r.AppHealth = appHealth();
  r.PublicVelocimetroResult = velocimetro(23.4, 187.2, "198.18.22.7");
  r.EstadualVelocimetroResult = velocimetro(6.8, 92.5, "10.40.3.18");
  r.PublicSpeedtestResult = {
      .ClientMetadata = {.IP = "198.18.22.7",
                         .Isp = "Provedor Exemplo",
                         .Country = "Brazil",
                         .Lat = "-15.7939",
                         .Lon = "-47.8828"},
      .ServerName = "Brasília",
      .ServerHost = "speedtest.exemplo.net.br:8080",
      .PingMs = 14.2,
      .JitterMs = 2.3,
      .DownloadMbps = 241.7,
      .UploadMbps = 88.9,
  };
  r.DeepHealthResults = deepHealth();
  return r;
}

json::List<statuspage::Snapshot> FullSizeSnapshots() {
  std::vector<statuspage::Snapshot> list;
  const char* steps[] = {"start", "nethealth", "apphealth", "deephealth", "end"};
  const int64_t offsets[] = {0, 3, 160, 330, 425};
  for (int i = 0; i < 5; ++i) {
    statuspage::Snapshot s{.StepID = steps[i],
                           .Timestamp = at(offsets[i]),
                           .GlobalState = "operational",
                           .Issues = std::vector<statuspage::Issue>{}};
    // The two captures in the middle, at apphealth and deephealth, report a degraded group with
    // one degraded child, so readers also meet a nested issue. The other three keep an empty issue
    // list.
    if (i == 2 || i == 3) {
      s.GlobalState = "degraded";
      s.Issues->push_back({.Name = "Sistemas Corporativos",
                           .Status = "degraded",
                           .Children = std::vector<statuspage::Issue>{
                               {.Name = "Protocolo Web", .Status = "degraded"}}});
    }
    list.push_back(std::move(s));
  }
  return list;
}

}  // namespace kavrilo::bench
