/*
 * Turns a finished run and its grades into a flat list of findings, each a Portuguese sentence
 * with its figures, the segment it speaks for and a grade. gatherFindings runs one add function
 * per segment in path order, and all of them append to the same vector, so the order of the calls
 * is the order of the findings. Blocks fed by a step of the run consult the execution log first,
 * because default figures must not pass for measurements. Most grades come ready from the analysis
 * results, and healthOf decides which of them say anything about a segment.
 */
#include "analysis/diagnosis_findings.h"

#include <algorithm>
#include <initializer_list>

#include "analysis/bufferbloat.h"
#include "analysis/dns_grader.h"
#include "analysis/grade.h"
#include "analysis/network_grader.h"
#include "analysis/overall_status.h"
#include "analysis/system_grader.h"
#include "base/gofmt.h"
#include "config/targets.h"

namespace kavrilo::analysis {

namespace {

using base::gofmt::sprintf;

// A missing step list counts as not attempted. A step that ran and failed still passes, so what it
// recorded before failing can speak.
bool stepAttempted(const report::FullReport& report, std::string_view step) {
  const auto& steps = report.ExecutionLog.Steps;
  return steps && std::any_of(steps->begin(), steps->end(), [&](const report::ExecutionStep& s) {
           return s.Name == step && s.Attempted;
         });
}

// Stricter than stepAttempted: one entry must be both attempted and successful. It guards sources
// whose figures mean something only after a complete step.
bool stepSucceeded(const report::FullReport& report, std::string_view step) {
  const auto& steps = report.ExecutionLog.Steps;
  return steps && std::any_of(steps->begin(), steps->end(), [&](const report::ExecutionStep& s) {
           return s.Name == step && s.Attempted && s.Success;
         });
}

// Folds several grades into one, so that one sentence can carry figures graded separately. The
// result is empty when none of the grades was measured, and callers test for that to leave the
// finding out.
report::StatusIndicator worstOf(std::initializer_list<const report::StatusIndicator*> grades) {
  report::StatusIndicator worst;
  for (const report::StatusIndicator* g : grades) {
    // Skipped and info grades are dropped before worseOf sees them, so they can never become the
    // result.
    if (healthOf(*g) == Health::kUnknown) continue;
    // The first measured grade seeds the fold, because the empty starting value is not a grade to
    // compare with.
    worst = worst.empty() ? *g : worseOf(worst, *g);
  }
  return worst;
}

// The floating-point duration keeps fractions that a whole-millisecond cast would cut: 1500
// microseconds give 1.5.
double milliseconds(base::Duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

std::string pingText(std::string_view what, const nethealth::PingResult& ping) {
  return sprintf("%s %s: %.1f %% de perda, média de %.1f ms", what, ping.Target,
                 ping.PacketLossPercent, milliseconds(ping.AvgLatency));
}

void addComputer(const DiagnosisInput& in, std::vector<Finding>& out) {
  // A failed step leaves zeros, which would pass for an idle machine.
  if (!stepSucceeded(in.report, "sysmetrics")) return;
  const sysmetrics::Metrics& m = in.report.SysMetrics;
  const report::AnalysisResults& r = in.results;
  out.push_back({Segment::kComputer, sprintf("Processador em %.1f %% de uso", m.CPUUsagePercent),
                 r.CPUStatus});
  out.push_back({Segment::kComputer, sprintf("Memória em %.1f %% de uso", m.MemoryUsagePercent),
                 r.MemoryStatus});
  // Only the highest usage is quoted: disks at 50 and 90 give 90.0. The grade beside it is the one
  // already set for disk usage as a whole.
  double fullest = 0;
  if (m.DisksUsage) {
    for (const auto& disk : *m.DisksUsage) fullest = std::max(fullest, disk.UsedPercent);
  }
  out.push_back({Segment::kComputer, sprintf("Disco mais cheio em %.1f %% de uso", fullest),
                 r.DiskUsageStatus});
  // Read and write latency share one finding under the worse of their grades. When neither
  // direction was graded the finding is left out altogether.
  const report::StatusIndicator latency =
      worstOf({&r.DiskReadLatencyStatus, &r.DiskWriteLatencyStatus});
  if (!latency.empty()) {
    out.push_back({Segment::kComputer,
                   sprintf("Latência média do disco: leitura de %.1f ms, escrita de %.1f ms",
                           meanDiskLatency(m.DisksIO, &sysmetrics::DiskIOStats::AvgReadLatencyMs),
                           meanDiskLatency(m.DisksIO, &sysmetrics::DiskIOStats::AvgWriteLatencyMs)),
                   latency});
  }
}

// The ping of a group that graded worst, for its figures.
const nethealth::PingResult* worstPing(const nethealth::NetworkHealth& network,
                                       bool (*inGroup)(std::string_view)) {
  // Points into the report's own ping list, so it is valid only as long as that list is unchanged.
  // It stays null when no target belongs to the group, and callers must check for that.
  const nethealth::PingResult* worst = nullptr;
  report::StatusIndicator worstGrade;
  if (!network.TargetPings) return nullptr;
  for (const auto& ping : *network.TargetPings) {
    if (!inGroup(ping.Target)) continue;
    const report::StatusIndicator grade = gradeTargetPing(ping);
    // The first target of the group is taken unconditionally. A later one replaces it only if
    // worseOf no longer answers with the current grade, so among equal grades the earliest target
    // in the list is quoted.
    if (!worst || worseOf(worstGrade, grade) != worstGrade) {
      worst = &ping;
      worstGrade = grade;
    }
  }
  return worst;
}

std::string interceptionText(const nethealth::InterceptionCheck& c) {
  if (c.Verdict == "normal") return "Página de teste por HTTP simples chegou intacta";
  if (c.Verdict == "portal_cativo") {
    // With no redirect address there is only the status code to quote, so the sentence says the
    // page came back changed instead of naming where it was sent.
    return c.Location.empty()
               ? sprintf("Portal cativo: a página de teste voltou trocada (HTTP %d)", c.StatusCode)
               : sprintf("Portal cativo: a página de teste foi desviada para %s", c.Location);
  }
  if (c.Verdict == "proxy_autenticacao") return "Um proxy pede credenciais (HTTP 407)";
  // Any verdict not matched above ends here and is described by its status code alone.
  return sprintf("A página de teste voltou com HTTP %d", c.StatusCode);
}

void addLocalNetwork(const DiagnosisInput& in, std::vector<Finding>& out) {
  if (!stepAttempted(in.report, "nethealth")) return;
  const nethealth::PingResult& gateway = in.report.NetHealth.GatewayPing;
  // An empty target means there is no gateway ping to quote, so the segment gets no ping finding.
  if (!gateway.Target.empty()) {
    out.push_back({Segment::kLocalNetwork, pingText("Ping ao gateway", gateway),
                   in.results.GatewayPingStatus});
  }
  // A portal or a proxy sits on the local network, between the desk and the
  // access line.
  if (healthOf(in.results.InterceptionStatus) != Health::kUnknown) {
    // This can stand beside the ping finding: a gateway that answers well and a captive portal are
    // separate facts about the same segment.
    out.push_back({Segment::kLocalNetwork, interceptionText(in.report.NetHealth.Interception),
                   in.results.InterceptionStatus});
  }
}

// The velocimetro's figures as two findings: the path's quality (latency,
// jitter, loss) and its rates.
void addVelocimetro(Segment segment, std::string_view network, const report::VelocimetroResult& run,
                    std::initializer_list<const report::StatusIndicator*> quality,
                    std::initializer_list<const report::StatusIndicator*> rates,
                    const report::StatusIndicator& bufferbloat, std::vector<Finding>& out) {
  const velocimetro::Result& s = run.Speed;
  // Latency, jitter and loss are quoted together even if only one of them is bad; the grade is
  // that of the worst. No finding is added when none of the three was graded.
  const report::StatusIndicator qualityGrade = worstOf(quality);
  if (!qualityGrade.empty()) {
    out.push_back({segment,
                   sprintf("Velocímetro (%s): latência de %.1f ms, jitter de %.1f ms, %.1f %% de "
                           "perda",
                           network, s.PingMs, s.JitterMs, s.PacketLossPercent),
                   qualityGrade});
  }
  const report::StatusIndicator rateGrade = worstOf(rates);
  // A rate of exactly zero beside a measured latency is the server refusing
  // the transfer, not a line that carries nothing: it speaks for the
  // services, not for the path.
  const bool refused = s.PingMs > 0 && (s.DownloadMbps == 0 || s.UploadMbps == 0);
  // A 20 ms latency with 0 Mbps down and 100 up counts as refused, so this finding goes to the
  // services while the quality finding above stays with the path. With no latency measured, zero
  // rates remain the path's own.
  if (!rateGrade.empty()) {
    out.push_back({refused ? Segment::kServices : segment,
                   sprintf(refused ? "Velocímetro (%s): o servidor não completou a medição "
                                     "(download de %.1f Mbps, upload de %.1f Mbps)"
                                   : "Velocímetro (%s): download de %.1f Mbps, upload de %.1f Mbps",
                           network, s.DownloadMbps, s.UploadMbps),
                   rateGrade});
  }
  if (healthOf(bufferbloat) != Health::kUnknown) {
    // The increase is worked out again only for the sentence; the grade was settled by the
    // caller's results.
    const Bufferbloat b = bufferbloatOf(s);
    out.push_back({segment,
                   sprintf("Velocímetro (%s): latência sob carga %.1f ms acima da ociosa", network,
                           b.increaseMs),
                   bufferbloat});
  }
}

void addInternetAccess(const DiagnosisInput& in, std::vector<Finding>& out) {
  const report::AnalysisResults& r = in.results;
  if (stepAttempted(in.report, "nethealth")) {
    // The sentence quotes the single worst Internet target, while the grade is the one given to
    // the whole group of Internet pings.
    if (const nethealth::PingResult* ping = worstPing(in.report.NetHealth, isInternetTarget)) {
      out.push_back(
          {Segment::kInternetAccess, pingText("Ping à internet", *ping), r.InternetPingStatus});
    }
  }
  if (stepAttempted(in.report, "velocimetro_internet")) {
    addVelocimetro(Segment::kInternetAccess, "internet", in.report.PublicVelocimetroResult,
                   {&r.PublicLatencyStatus, &r.PublicJitterStatus, &r.PublicPacketLossStatus},
                   {&r.PublicDownloadStatus, &r.PublicUploadStatus}, r.PublicBufferbloatStatus,
                   out);
  }
  const publicspeedtest::Result& speedtest = in.report.PublicSpeedtestResult;
  // The step must have succeeded and the result must carry no error of its own; otherwise this
  // source stays silent.
  if (stepSucceeded(in.report, "public_speedtest") && speedtest.Error.empty()) {
    out.push_back({Segment::kInternetAccess,
                   sprintf("Teste de velocidade público: ping de %.1f ms, download de %.1f Mbps, "
                           "upload de %.1f Mbps",
                           speedtest.PingMs, speedtest.DownloadMbps, speedtest.UploadMbps),
                   worstOf({&r.PublicSpeedtestPingStatus, &r.PublicSpeedtestJitterStatus,
                            &r.PublicSpeedtestDownloadStatus, &r.PublicSpeedtestUploadStatus})});
  }
}

void addStateNetwork(const DiagnosisInput& in, std::vector<Finding>& out) {
  if (!stepAttempted(in.report, "nethealth")) return;
  const report::AnalysisResults& r = in.results;
  const std::string& connectivity = r.EstadualConnectivityStatus;
  // Added before the ping list is looked at, because disagreeing checks are worth reporting even
  // without pings. The function then goes on, so ping and velocimetro findings can follow this
  // one.
  if (connectivity == report::kStatusDivergence) {
    out.push_back({Segment::kStateNetwork,
                   "As verificações de acesso à rede estadual discordam entre si", connectivity});
  }
  // The step's pre-test leaves the state targets out when they did not
  // answer it, so other pings without them mean "unreachable"; without any
  // ping at all, that grade is only the grader's default.
  const auto& pings = in.report.NetHealth.TargetPings;
  if (!pings || pings->empty()) return;
  if (connectivity == report::kStatusUnreachable) {
    out.push_back(
        {Segment::kStateNetwork, "A rede estadual não respondeu aos pings", connectivity});
    // Returning here also leaves out the state velocimetro, whose figures would say nothing about
    // a network that could not be reached.
    return;
  }
  const nethealth::PingResult* ping = worstPing(in.report.NetHealth, isEstadualTarget);
  // Without a state target among the pings the function ends as well, so the state velocimetro is
  // quoted only when the state network was pinged.
  if (ping == nullptr) return;
  out.push_back(
      {Segment::kStateNetwork, pingText("Ping à rede estadual", *ping), r.RedeEstadualPingStatus});
  if (stepAttempted(in.report, "velocimetro_estadual")) {
    addVelocimetro(Segment::kStateNetwork, "rede estadual", in.report.EstadualVelocimetroResult,
                   {&r.EstadualLatencyStatus, &r.EstadualJitterStatus, &r.EstadualPacketLossStatus},
                   {&r.EstadualDownloadStatus, &r.EstadualUploadStatus},
                   r.EstadualBufferbloatStatus, out);
  }
}

void addDNSGroup(std::string_view group, const DNSTally& tally, std::vector<Finding>& out) {
  // A group that was never queried must stay out, or it would appear as "0 de 0" with a grade
  // behind it.
  if (tally.lookups == 0) return;
  out.push_back({Segment::kDNS,
                 sprintf("%s: %d de %d consultas falharam, %d lentas", group, tally.failed,
                         tally.lookups, tally.slow),
                 tally.grade()});
}

void addDNS(const DiagnosisInput& in, std::vector<Finding>& out) {
  if (!stepAttempted(in.report, "nethealth")) return;
  // The tally needs the connectivity grade as well as the queries. It splits the lookups by whose
  // servers were asked: the system's, public ones or the state network's.
  const DNSTallies tallies =
      tallyDNS(in.report.NetHealth.DNSQueries, in.results.EstadualConnectivityStatus);
  addDNSGroup("DNS do sistema", tallies.system, out);
  addDNSGroup("DNS públicos", tallies.internet, out);
  // Resolvers inside an unreachable network cannot answer, and their failures would blame DNS for
  // a fault that addStateNetwork already reports.
  if (in.results.EstadualConnectivityStatus != report::kStatusUnreachable) {
    addDNSGroup("DNS da rede estadual", tallies.estadual, out);
  }
  if (healthOf(in.results.DNSRewriteStatus) != Health::kUnknown) {
    const nethealth::InterceptionCheck& c = in.report.NetHealth.Interception;
    // Only the verdict "reescrita" names the probed host; any other graded verdict gets the
    // sentence that nonexistent names are denied.
    out.push_back({Segment::kDNS,
                   c.DNSVerdict == "reescrita"
                       ? sprintf("O DNS do sistema inventou um endereço para %s", c.ProbeName)
                       : std::string("O DNS do sistema nega nomes que não existem"),
                   in.results.DNSRewriteStatus});
  }
  const auto& comparisons = in.results.DNSAnswerComparisons;
  if (comparisons && !comparisons->empty()) {
    // Every verdict other than "igual" counts as differing, whatever its cause.
    const auto differing = std::count_if(comparisons->begin(), comparisons->end(),
                                         [](const auto& c) { return c.Verdict != "igual"; });
    out.push_back({Segment::kDNS,
                   sprintf("Respostas do DNS do sistema: %d de %d nomes diferem das da rede "
                           "estadual",
                           static_cast<int>(differing), static_cast<int>(comparisons->size())),
                   in.results.DNSConsistencyStatus});
  }
}

void addServices(const DiagnosisInput& in, std::vector<Finding>& out) {
  const report::AnalysisResults& r = in.results;
  if (stepAttempted(in.report, "apphealth") && r.AppHealthAnalysis) {
    int counted = 0, failed = 0;
    for (const auto& endpoint : *r.AppHealthAnalysis) {
      // Sanity check addresses are left out of both counts, so they change neither the total nor
      // the failures in the sentence.
      if (config::IsSanityCheckURL(endpoint.URL)) continue;
      ++counted;
      const bool bad = endpoint.DNSLookupStatus == report::kStatusBad ||
                       endpoint.TCPConnectionStatus == report::kStatusBad ||
                       endpoint.TLSHandshakeStatus == report::kStatusBad ||
                       endpoint.TTFBStatus == report::kStatusBad;
      // An endpoint counts once, however many of its phases are bad. A phase at warning does not
      // make it failed, so the sentence can read 0 failures beside a warning grade.
      if (!endpoint.Error.empty() || bad) ++failed;
    }
    if (counted > 0) {
      // The grade follows the grader's flags and not the counts above, with critical taking
      // precedence over warning.
      const std::string_view grade = in.appHealth.critical  ? report::kStatusBad
                                     : in.appHealth.warning ? report::kStatusWarning
                                                            : report::kStatusGood;
      out.push_back({Segment::kServices,
                     sprintf("Verificação rápida: %d de %d aplicações com falha", failed, counted),
                     std::string(grade)});
    }
  }
  if (stepAttempted(in.report, "deephealth") && r.DeepHealthAnalysis &&
      !r.DeepHealthAnalysis->empty()) {
    int troubled = 0;
    for (const auto& endpoint : *r.DeepHealthAnalysis) {
      // A warning counts as trouble here, unlike in the quick check above, because healthOf puts
      // warning and bad in the same class.
      if (healthOf(endpoint.OverallStatus) == Health::kFailing) ++troubled;
    }
    out.push_back({Segment::kServices,
                   sprintf("Inspeção profunda: %d de %d aplicações com problemas", troubled,
                           static_cast<int>(r.DeepHealthAnalysis->size())),
                   r.DeepHealthStatus});
  }
  // No step is consulted here: the grade itself tells whether the status page was measured. An
  // empty reason means there is nothing to complain about, and a fixed healthy sentence takes its
  // place.
  if (healthOf(r.InfraStatus) != Health::kUnknown) {
    const std::string reason = infraStatusReason(in.snapshots);
    out.push_back({Segment::kServices,
                   reason.empty() ? std::string("Página de status: serviços operacionais") : reason,
                   r.InfraStatus});
  }
}

}  // namespace

// The switch has no default, so compilers that warn about unhandled enumerators will point here
// when a segment is added. The return after it covers values outside the enumeration.
std::string_view segmentName(Segment segment) {
  switch (segment) {
    case Segment::kComputer:
      return report::kSegmentComputer;
    case Segment::kLocalNetwork:
      return report::kSegmentLocalNetwork;
    case Segment::kInternetAccess:
      return report::kSegmentInternetAccess;
    case Segment::kStateNetwork:
      return report::kSegmentStateNetwork;
    case Segment::kDNS:
      return report::kSegmentDNS;
    case Segment::kServices:
      return report::kSegmentServices;
  }
  return report::kSegmentUndetermined;
}

// Warning, unreachable and divergence are as much a fault as bad; how severe it is remains in the
// grade. Every other text, the empty one included, is unknown, so a new grade must be added here
// before it can count.
Health healthOf(std::string_view grade) {
  if (grade == report::kStatusBad || grade == report::kStatusWarning ||
      grade == report::kStatusUnreachable || grade == report::kStatusDivergence) {
    return Health::kFailing;
  }
  if (grade == report::kStatusGood || grade == report::kStatusReachable) return Health::kHealthy;
  return Health::kUnknown;
}

// Findings of one segment are not always contiguous: a refused velocimetro transfer enters under
// the services while the Internet or state network is being gathered.
std::vector<Finding> gatherFindings(const DiagnosisInput& input) {
  std::vector<Finding> findings;
  addComputer(input, findings);
  addLocalNetwork(input, findings);
  addInternetAccess(input, findings);
  addStateNetwork(input, findings);
  addDNS(input, findings);
  addServices(input, findings);
  return findings;
}

}  // namespace kavrilo::analysis
