/*
 * Runs the whole analysis on invented runs and checks the diagnosis that comes out: its segment,
 * grade, confidence, sentence and evidence. healthyRun builds a baseline in which nothing is
 * wrong, and each case damages a fresh one through its spoil function before handing it to
 * Analyze. Because the figures pass through the real graders, a changed grading threshold can move
 * these expectations as well as a changed verdict rule. A second test checks the order in which
 * the evidence is listed.
 */
#include "analysis/diagnosis.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "analysis/analyze.h"

namespace kavrilo::analysis {
namespace {

using std::chrono::milliseconds;

// The received count is derived from the loss so that the two agree: 10 % of 100 sent leaves 90.
// Fractions are cut, so 2.5 % would leave 97.
nethealth::PingResult ping(std::string target, double lossPercent, int avgMs) {
  const int64_t sent = 100;
  const auto received = static_cast<int64_t>(static_cast<double>(sent) * (100 - lossPercent) / 100);
  return {.Target = std::move(target),
          .PacketsSent = sent,
          .PacketsRecv = received,
          .PacketLossPercent = lossPercent,
          .AvgLatency = milliseconds(avgMs)};
}

// Jitter is held at a healthy 1 ms, so cases vary only latency, loss and the two rates.
velocimetro::Result speed(double pingMs, double lossPercent, double downMbps, double upMbps) {
  return {.PingMs = pingMs,
          .JitterMs = 1,
          .PacketLossPercent = lossPercent,
          .DownloadMbps = downMbps,
          .UploadMbps = upMbps,
          .TotalDuration = std::chrono::seconds(60)};
}

// A desk on the state network where every step ran and every figure is
// healthy; each case below spoils what its world spoils.
struct World {
  report::FullReport report;
  // Held beside the report because Analyze takes the status page captures as a separate argument.
  std::vector<statuspage::Snapshot> snapshots;
};

World healthyRun() {
  World run;
  report::FullReport& r = run.report;
  // The list must exist before steps are appended to it; without one, every step would count as
  // not attempted.
  r.ExecutionLog.Steps.emplace();
  // The names are matched literally when findings are gathered. A misspelt one would leave its
  // figures unread and its segment unmeasured.
  for (const char* step :
       {"preflight", "sysmetrics", "nethealth", "apphealth", "velocimetro_internet",
        "velocimetro_estadual", "public_speedtest", "deephealth"}) {
    r.ExecutionLog.Steps->push_back({.Name = step, .Attempted = true, .Success = true});
  }
  r.SysMetrics.CPUUsagePercent = 20;
  r.SysMetrics.MemoryUsagePercent = 40;
  r.SysMetrics.DisksUsage = std::vector<sysmetrics::DiskUsageStats>{{.UsedPercent = 50}};
  r.NetHealth.GatewayPing = ping("10.77.0.1", 0, 1);
  // The two 10.1 addresses speak for the state network and the two public ones for the Internet,
  // so a case can spoil one group and leave the other healthy.
  r.NetHealth.TargetPings =
      std::vector<nethealth::PingResult>{ping("10.1.1.1", 0, 3), ping("10.1.19.157", 0, 3),
                                         ping("8.8.8.8", 0, 20), ping("1.1.1.1", 0, 20)};
  // One lookup for each resolver group: the system's, a public one and the state network's. A
  // single error therefore fails its whole group, which is where "1 de 1" comes from in the system
  // resolver case.
  r.NetHealth.DNSQueries = std::vector<nethealth::DNSQueryResult>{
      {.Domain = "a.example", .Server = "10.77.0.53", .LookupTime = milliseconds(5)},
      {.Domain = "a.example", .Server = "8.8.8.8", .LookupTime = milliseconds(20)},
      {.Domain = "a.example", .Server = "10.1.1.2", .LookupTime = milliseconds(3)}};
  r.PublicVelocimetroResult.Speed = speed(20, 0, 200, 100);
  r.EstadualVelocimetroResult.Speed = speed(5, 0, 200, 100);
  r.PublicSpeedtestResult = {.PingMs = 20, .JitterMs = 1, .DownloadMbps = 200, .UploadMbps = 100};
  r.AppHealth = std::vector<apphealth::EndpointResult>{};
  // The five applications all answer, so failApps turns the count from 0 of 5 into 5 of 5.
  for (int i = 0; i < 5; ++i) {
    r.AppHealth->push_back({.URL = "https://app" + std::to_string(i) + ".example",
                            .Status = "200 OK",
                            .TCPConnection = milliseconds(2),
                            .ServerProcessing = milliseconds(30)});
  }
  r.DeepHealthResults = std::vector<deephealth::Result>{
      {.URL = "https://deep.example",
       .Hits = std::vector<deephealth::DeepHealthHitDetail>{
           {.ResponseTimeMs = 100, .StatusCode = 200, .BodyMatch = true, .IsUp = true}}}};
  // The outage case changes the second capture by index, so both must be present and in this
  // order.
  run.snapshots = {{.StepID = "start", .GlobalState = "operational"},
                   {.StepID = "end", .GlobalState = "operational"}};
  return run;
}

// Expects the application list to be filled, as healthyRun leaves it. The non-empty error alone is
// enough to count an endpoint as failed in the finding.
void failApps(report::FullReport& r) {
  for (auto& endpoint : *r.AppHealth) {
    endpoint.Status = "DOWN";
    endpoint.Error = "connection refused";
  }
}

struct Case {
  const char* name;
  // Changes the healthy world in place; an empty function leaves it healthy.
  std::function<void(World&)> spoil;
  std::string_view segment;
  std::string_view status;
  std::string_view confidence;
  // Compared as a prefix, so a case can stop at the part that matters and leave the rest of the
  // sentence open.
  std::string summaryStart;
};

// Neighbouring cases differ in one respect to show what the verdict depends on. Loss at the
// gateway that continues beyond it is a local fault with high confidence, while the same kind of
// loss at the gateway alone cannot be placed.
TEST(Diagnose, PlacesTheFaultInOneSegment) {
  const Case cases[] = {
      {"healthy", [](World&) {}, report::kSegmentNone, report::kStatusGood, "alta",
       "Nenhum problema encontrado: o computador, a rede local, a conexão de internet, a rede "
       "estadual, o DNS e os serviços estão normais."},
      {"loss from the gateway on",
       [](World& run) {
         // Both the gateway and every target behind it lose 10 %, so the loss begins at the first
         // hop.
         run.report.NetHealth.GatewayPing = ping("10.77.0.1", 10, 2);
         for (auto& p : *run.report.NetHealth.TargetPings) p.PacketLossPercent = 10;
       },
       report::kSegmentLocalNetwork, report::kStatusBad, "alta",
       "A rede local deste computador está com problemas (ping ao gateway 10.77.0.1: 10.0 % de "
       "perda, média de 2.0 ms); o computador, o DNS e os serviços estão normais."},
      {"slow gateway, Internet fine",
       [](World& run) { run.report.NetHealth.GatewayPing = ping("10.77.0.1", 0, 8); },
       report::kSegmentLocalNetwork, report::kStatusWarning, "baixa",
       "A rede local deste computador está com problemas"},
      {"lossy access line",
       [](World& run) {
         // The state targets keep 0 % loss, which lets the expected sentence list the state
         // network among the normal parts.
         for (auto& p : *run.report.NetHealth.TargetPings) {
           if (p.Target == "8.8.8.8" || p.Target == "1.1.1.1") p.PacketLossPercent = 5;
         }
         // The velocimetro confirms the lost pings, and the case expects high confidence. The next
         // case, where only the public speed test is slow, expects medium.
         run.report.PublicVelocimetroResult.Speed.PacketLossPercent = 5;
       },
       report::kSegmentInternetAccess, report::kStatusBad, "alta",
       "A conexão de internet deste local está com problemas (velocímetro (internet): latência de "
       "20.0 ms, jitter de 1.0 ms, 5.0 % de perda); o computador, a rede local, a rede estadual, o "
       "DNS e os serviços estão normais."},
      {"slow access line only by the public speed test",
       [](World& run) { run.report.PublicSpeedtestResult.DownloadMbps = 5; },
       report::kSegmentInternetAccess, report::kStatusBad, "media",
       "A conexão de internet deste local está com problemas (teste de velocidade público"},
      {"state network unreachable from home",
       [](World& run) {
         run.report.NetHealth.TargetPings =
             std::vector<nethealth::PingResult>{ping("10.1.1.1", 100, 0), ping("8.8.8.8", 0, 20)};
         // Replacing the whole result also resets its speeds to their defaults, as for a
         // measurement that never took place.
         run.report.EstadualVelocimetroResult = {.Error = "rede estadual inacessível"};
       },
       report::kSegmentStateNetwork, report::kStatusWarning, "alta",
       "A rede estadual está com problemas (a rede estadual não respondeu aos pings)"},
      {"slow state backbone",
       [](World& run) { run.report.EstadualVelocimetroResult.Speed = speed(60, 2, 15, 5); },
       report::kSegmentStateNetwork, report::kStatusBad, "alta",
       "A rede estadual está com problemas"},
      {"reachability checks disagree",
       [](World& run) { run.report.NetHealth.EstadualDivergency = true; },
       report::kSegmentStateNetwork, report::kStatusWarning, "media",
       "A rede estadual está com problemas (as verificações de acesso à rede estadual discordam "
       "entre si)"},
      {"system resolver failing",
       [](World& run) {
         (*run.report.NetHealth.DNSQueries)[0].Error = "Server failure (SERVFAIL)";
       },
       report::kSegmentDNS, report::kStatusBad, "media",
       "Os servidores DNS estão falhando (DNS do sistema: 1 de 1 consultas falharam, 0 lentas)"},
      {"captive portal",
       [](World& run) {
         // The filled Location selects the sentence that names the redirect target; without it the
         // text would quote HTTP 302.
         run.report.NetHealth.Interception = {.StatusCode = 302,
                                              .Location = "http://portal.hotel/login",
                                              .Verdict = "portal_cativo",
                                              .DNSVerdict = "nxdomain"};
       },
       report::kSegmentLocalNetwork, report::kStatusBad, "alta",
       "A rede local deste computador está com problemas (portal cativo: a página de teste foi "
       "desviada para http://portal.hotel/login)"},
      {"resolver rewriting answers",
       [](World& run) {
         // The page verdict is normal, so the local network is not blamed and the rewritten answer
         // alone decides. The probe name has to be set because the sentence quotes it.
         run.report.NetHealth.Interception = {.Verdict = "normal",
                                              .ProbeName = "kv-1.sistemas.orvante.example",
                                              .DNSVerdict = "reescrita"};
       },
       report::kSegmentDNS, report::kStatusWarning, "media",
       "Os servidores DNS estão falhando (o DNS do sistema inventou um endereço para "
       "kv-1.sistemas.orvante.example)"},
      {"applications down, paths healthy", [](World& run) { failApps(run.report); },
       report::kSegmentServices, report::kStatusBad, "media",
       "Os serviços estão com problemas (verificação rápida: 5 de 5 aplicações com falha); o "
       "computador, a rede local, a conexão de internet, a rede estadual e o DNS estão normais."},
      {"velocimetro server refusing its transfers",
       [](World& run) { run.report.PublicVelocimetroResult.Speed.DownloadMbps = 0; },
       report::kSegmentServices, report::kStatusBad, "media",
       "Os serviços estão com problemas (velocímetro (internet): o servidor não completou a "
       "medição (download de 0.0 Mbps, upload de 100.0 Mbps))"},
      {"status page reports an outage", [](World& run) { run.snapshots[1].GlobalState = "outage"; },
       report::kSegmentServices, report::kStatusBad, "media",
       "Os serviços estão com problemas (infraestrutura: a página de status informou "
       "\"outage\")"},
      {"saturated processor, healthy paths",
       [](World& run) { run.report.SysMetrics.CPUUsagePercent = 97; }, report::kSegmentComputer,
       report::kStatusBad, "media",
       "O problema está neste computador (processador em 97.0 % de uso)"},
      {"saturated processor and a lossy line",
       [](World& run) {
         // The processor is as busy as in the previous case, yet the Internet access is expected:
         // a faulty path takes precedence over a loaded machine, at medium confidence.
         run.report.SysMetrics.CPUUsagePercent = 97;
         run.report.PublicVelocimetroResult.Speed.PacketLossPercent = 5;
         // State targets lose packets too, but the gateway keeps its 0 %, so the loss begins
         // beyond the local network.
         for (auto& p : *run.report.NetHealth.TargetPings) p.PacketLossPercent = 5;
       },
       report::kSegmentInternetAccess, report::kStatusBad, "media",
       "A conexão de internet deste local está com problemas"},
      {"gateway loses pings, nothing beyond it does",
       [](World& run) { run.report.NetHealth.GatewayPing = ping("10.77.0.1", 20, 1); },
       report::kSegmentUndetermined, report::kStatusBad, "baixa",
       "Não foi possível localizar o problema: o gateway perde pacotes"},
      {"only the machine was measured",
       [](World& run) {
         // The other steps keep their healthy figures and even their success flag; only Attempted
         // is cleared. This shows that the log, not the values, decides what counts as measured.
         for (auto& step : *run.report.ExecutionLog.Steps) {
           step.Attempted = step.Name == "preflight" || step.Name == "sysmetrics";
         }
         // The status page finding depends on no step, so the captures have to go too, or the
         // services would still count as measured.
         run.snapshots.clear();
       },
       report::kSegmentUndetermined, report::kStatusInfo, "baixa",
       "Não foi possível localizar o problema: a rede local e a internet não foram medidas; o "
       "computador está normal."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for every case, so the damage done by one never reaches the next.
    World run = healthyRun();
    c.spoil(run);
    const report::Diagnosis d = Analyze(run.snapshots, run.report).Analysis.Diagnosis;
    EXPECT_EQ(d.Segment, c.segment);
    EXPECT_EQ(d.Status, c.status);
    EXPECT_EQ(d.Confidence, c.confidence);
    EXPECT_TRUE(d.Summary.starts_with(c.summaryStart)) << d.Summary;
    // A fatal check, because the lines below dereference the first entry. It ends the whole test,
    // so later cases do not run after it fails.
    ASSERT_TRUE(d.Evidence && !d.Evidence->empty());
    // The healthy and undetermined verdicts name no segment of the path, so there is no figure of
    // their own to expect in first place.
    if (c.segment != report::kSegmentNone && c.segment != report::kSegmentUndetermined) {
      EXPECT_EQ(d.Evidence->front().Segment, c.segment) << "the verdict's own figure comes first";
      EXPECT_NE(d.Evidence->front().Grade, report::kStatusGood);
    }
  }
}

// Healthy figures of the other segments are listed after the failing ones,
// so support sees what ruled those segments out.
TEST(Diagnose, EvidenceListsFailingFiguresFirstThenWhatRuledTheRestOut) {
  World run = healthyRun();
  failApps(run.report);
  const report::Diagnosis d = Analyze(run.snapshots, run.report).Analysis.Diagnosis;
  ASSERT_TRUE(d.Evidence);
  bool seenHealthy = false;
  for (const report::DiagnosisEvidence& e : *d.Evidence) {
    const bool healthy = e.Grade == report::kStatusGood || e.Grade == report::kStatusReachable;
    // Once a healthy figure has been seen, any other grade fails: bad, good, good passes, while
    // bad, good, bad fails at the third entry. The flag is updated only afterwards, so an entry is
    // judged by those before it.
    EXPECT_FALSE(seenHealthy && !healthy) << e.Finding << " comes after a healthy figure";
    seenHealthy = seenHealthy || healthy;
  }
  // Without at least one healthy figure the loop above would pass without having checked any
  // order.
  EXPECT_TRUE(seenHealthy);
  // All five applications fail, well past the 10 % in the sentence. Comparing the whole vector
  // also requires that no other reason is listed.
  EXPECT_EQ(*d.OverallReasons,
            std::vector<std::string>{"Verificação rápida: 10 % ou mais das aplicações falharam"});
}

}  // namespace
}  // namespace kavrilo::analysis
