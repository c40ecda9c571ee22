/*
 * Folds the separate grades, the application health flags and the VPN and divergence findings into
 * one overall status, and words the reasons for it. calculateOverallStatus and
 * overallStatusReasons build the same lists, so status and explanation agree: a critical reason
 * makes it bad, otherwise a warning reason makes it attention, and no reason means good. The
 * grades are only read here, so gradeNetwork and whatever else fills them must run first. The
 * status page functions at the end give a grade and reason of their own, outside the overall
 * status.
 */
#include "analysis/overall_status.h"

#include <algorithm>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "base/gofmt.h"

namespace kavrilo::analysis {

namespace {

using Results = report::AnalysisResults;
using GradeField = report::StatusIndicator Results::*;

// One grade of the overall status's lists, with the words a reason uses for
// it. State network grades count only while the state network answered.
struct GradeCondition {
  // A pointer to member, so a table row names a field and addGradeReasons reads it from the
  // results at hand.
  GradeField grade;
  std::string_view label;
  bool stateNetwork = false;
};

// Rows are walked in order, so their order is the order of the reasons. These come ahead of
// kCriticalGrades, with the application health reasons in between.
constexpr GradeCondition kCriticalStateGrades[] = {
    {&Results::EstadualPacketLossStatus, "Perda de pacotes na rede estadual", true},
    {&Results::EstadualTTFBStatus, "Tempo de resposta do servidor da rede estadual", true},
    {&Results::RedeEstadualPingStatus, "Ping à rede estadual", true},
    {&Results::RedeEstadualDNSStatus, "DNS da rede estadual", true},
    {&Results::EstadualLatencyStatus, "Latência da rede estadual", true},
    {&Results::EstadualJitterStatus, "Jitter da rede estadual", true},
};

// stateNetwork keeps its false default here, so these rows count whatever the connectivity is.
constexpr GradeCondition kCriticalGrades[] = {
    {&Results::DiskReadLatencyStatus, "Latência de leitura do disco"},
    {&Results::DiskWriteLatencyStatus, "Latência de escrita do disco"},
    {&Results::DiskUsageStatus, "Uso do disco"},
    {&Results::GatewayPingStatus, "Ping ao gateway"},
    {&Results::InternetPingStatus, "Ping à internet"},
    {&Results::InternetDNSStatus, "DNS da internet"},
    {&Results::SystemDNSStatus, "DNS do sistema"},
    {&Results::PublicPacketLossStatus, "Perda de pacotes na internet"},
    {&Results::PublicTTFBStatus, "Tempo de resposta do servidor na internet"},
    {&Results::PublicLatencyStatus, "Latência na internet"},
    {&Results::PublicJitterStatus, "Jitter na internet"},
    {&Results::PublicDownloadStatus, "Download na internet"},
    {&Results::PublicUploadStatus, "Upload na internet"},
};

constexpr GradeCondition kWarningStateGrades[] = {
    {&Results::EstadualLatencyStatus, "Latência da rede estadual", true},
    {&Results::EstadualTTFBStatus, "Tempo de resposta do servidor da rede estadual", true},
    {&Results::RedeEstadualPingStatus, "Ping à rede estadual", true},
    {&Results::RedeEstadualDNSStatus, "DNS da rede estadual", true},
    {&Results::EstadualJitterStatus, "Jitter da rede estadual", true},
};

// Not a copy of kCriticalGrades: CPU and memory stand only here, so they cannot make the overall
// status bad, and the gateway ping stands only there, so its attention grade adds no reason.
constexpr GradeCondition kWarningGrades[] = {
    {&Results::CPUStatus, "Uso de CPU"},
    {&Results::MemoryStatus, "Uso de memória"},
    {&Results::DiskReadLatencyStatus, "Latência de leitura do disco"},
    {&Results::DiskWriteLatencyStatus, "Latência de escrita do disco"},
    {&Results::DiskUsageStatus, "Uso do disco"},
    {&Results::InternetPingStatus, "Ping à internet"},
    {&Results::InternetDNSStatus, "DNS da internet"},
    {&Results::SystemDNSStatus, "DNS do sistema"},
    {&Results::PublicLatencyStatus, "Latência na internet"},
    {&Results::PublicPacketLossStatus, "Perda de pacotes na internet"},
    {&Results::PublicJitterStatus, "Jitter na internet"},
    {&Results::PublicDownloadStatus, "Download na internet"},
    {&Results::PublicUploadStatus, "Upload na internet"},
};

// Appends to reasons without clearing it, so that one list can be built from several tables.
void addGradeReasons(const Results& r, bool estadualReachable,
                     std::span<const GradeCondition> conditions, std::string_view grade,
                     std::vector<std::string>& reasons) {
  for (const GradeCondition& c : conditions) {
    if (c.stateNetwork && !estadualReachable) continue;
    // Matches just the one grade asked for: an info, unreachable or empty field adds nothing.
    if (r.*c.grade == grade) reasons.push_back(base::gofmt::sprintf("%s: %s", c.label, grade));
  }
}

std::vector<std::string> criticalReasons(const AppHealthFlags& app, const DeepHealthFlags& deep,
                                         const Results& r, bool estadualReachable) {
  std::vector<std::string> reasons;
  addGradeReasons(r, estadualReachable, kCriticalStateGrades, report::kStatusBad, reasons);
  if (deep.anyBad) reasons.emplace_back("Inspeção profunda: alguma aplicação está ❌ Ruim");
  if (app.critical) {
    reasons.emplace_back("Verificação rápida: 10 % ou mais das aplicações falharam");
  }
  addGradeReasons(r, estadualReachable, kCriticalGrades, report::kStatusBad, reasons);
  return reasons;
}

std::vector<std::string> warningReasons(const AppHealthFlags& app, const DeepHealthFlags& deep,
                                        const Results& r, bool estadualReachable) {
  std::vector<std::string> reasons;
  if (deep.anyAttention) {
    reasons.emplace_back("Inspeção profunda: alguma aplicação está ⚠️ Atenção");
  }
  // A state network that answered but whose download was not measured good
  // (bad, skipped or missing) still deserves a look.
  if (estadualReachable && r.EstadualDownloadStatus != report::kStatusGood) {
    // An empty status would leave nothing after the colon, hence the fallback: an unfilled field
    // reads "Download da rede estadual: não medido".
    reasons.push_back(base::gofmt::sprintf("Download da rede estadual: %s",
                                           r.EstadualDownloadStatus.empty()
                                               ? std::string_view("não medido")
                                               : std::string_view(r.EstadualDownloadStatus)));
  }
  addGradeReasons(r, estadualReachable, kWarningStateGrades, report::kStatusWarning, reasons);
  if (app.warning) {
    reasons.emplace_back("Verificação rápida: 20 % ou mais das aplicações pedem atenção");
  }
  addGradeReasons(r, estadualReachable, kWarningGrades, report::kStatusWarning, reasons);
  // A detected VPN is a reason by itself, so such a run is at least attention.
  if (r.VPNAnalysis.IsDetected) reasons.emplace_back("VPN detectada");
  if (r.EstadualDivergencyStatus == report::kStatusDivergence) {
    reasons.emplace_back(
        "As verificações de acesso à rede estadual discordam entre si: ⚠️ Divergência");
  }
  return reasons;
}

// Divergence is not reachable: once gradeNetwork has put it in this field, a bad state network
// latency no longer makes the overall status bad.
bool estadualReachable(const Results& r) {
  return r.EstadualConnectivityStatus == report::kStatusReachable;
}

}  // namespace

void calculateOverallStatus(const AppHealthFlags& appHealth, const DeepHealthFlags& deepHealth,
                            report::AnalysisResults& results) {
  const bool reachable = estadualReachable(results);
  if (!criticalReasons(appHealth, deepHealth, results, reachable).empty()) {
    results.OverallStatus = report::kStatusBad;
  } else if (!warningReasons(appHealth, deepHealth, results, reachable).empty()) {
    results.OverallStatus = report::kStatusWarning;
  } else {
    results.OverallStatus = report::kStatusGood;
  }
}

std::vector<std::string> overallStatusReasons(const AppHealthFlags& appHealth,
                                              const DeepHealthFlags& deepHealth,
                                              const report::AnalysisResults& results) {
  const bool reachable = estadualReachable(results);
  std::vector<std::string> reasons = criticalReasons(appHealth, deepHealth, results, reachable);
  // Warning reasons appear only when there is no critical one, so a bad status is explained
  // without the lesser findings.
  if (reasons.empty()) reasons = warningReasons(appHealth, deepHealth, results, reachable);
  return reasons;
}

std::string infraStatusReason(const json::List<statuspage::Snapshot>& snapshots) {
  if (!snapshots || snapshots->empty()) return "Infraestrutura: a página de status não foi lida";
  // From worst to mildest, in line with infraStatus, so the state named is one behind its grade.
  // With snapshots in "maintenance" and "degraded" the reason names "degraded", whichever comes
  // first in the list.
  for (std::string_view state : {"outage", "degraded", "unreachable", "maintenance"}) {
    const auto it =
        std::find_if(snapshots->begin(), snapshots->end(),
                     [&](const statuspage::Snapshot& s) { return s.GlobalState == state; });
    if (it != snapshots->end()) {
      return base::gofmt::sprintf("Infraestrutura: a página de status informou %q", state);
    }
  }
  // Any other state gets an empty text, and infraStatus grades it good.
  return {};
}

report::StatusIndicator infraStatus(const json::List<statuspage::Snapshot>& snapshots) {
  if (!snapshots || snapshots->empty()) return std::string(report::kStatusInfo);
  // Looks through all snapshots for one of the given states, so one troubled snapshot outweighs
  // the rest.
  const auto any = [&](std::initializer_list<std::string_view> states) {
    return std::any_of(snapshots->begin(), snapshots->end(), [&](const statuspage::Snapshot& s) {
      return std::find(states.begin(), states.end(), s.GlobalState) != states.end();
    });
  };
  // The order of the tests sets the severity: an "outage" beside a "maintenance" is bad, while
  // maintenance alone is info instead of good.
  if (any({"outage"})) return std::string(report::kStatusBad);
  if (any({"degraded", "unreachable"})) return std::string(report::kStatusWarning);
  if (any({"maintenance"})) return std::string(report::kStatusInfo);
  return std::string(report::kStatusGood);
}

}  // namespace kavrilo::analysis
