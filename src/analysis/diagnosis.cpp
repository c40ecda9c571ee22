#include "analysis/diagnosis.h"

#include <algorithm>
#include <array>
#include <span>

#include "analysis/grade.h"
#include "analysis/overall_status.h"

namespace kavrilo::analysis {

namespace {

// What the findings say of each segment.
class SegmentHealth {
 public:
  explicit SegmentHealth(std::span<const Finding> findings) {
    for (const Finding& f : findings) {
      Tally& t = tallies_[index(f.segment)];
      const Health h = healthOf(f.grade);
      if (h == Health::kFailing) ++t.failing;
      if (h == Health::kHealthy) ++t.healthy;
    }
  }

  bool failing(Segment s) const { return tallies_[index(s)].failing > 0; }
  bool healthy(Segment s) const { return !failing(s) && tallies_[index(s)].healthy > 0; }
  bool unknown(Segment s) const { return !failing(s) && !healthy(s); }
  int failingCount(Segment s) const { return tallies_[index(s)].failing; }
  int healthyCount(Segment s) const { return tallies_[index(s)].healthy; }

  // Loss on the way to the gateway reaches everything beyond it; a gateway
  // that loses pings while the Internet loses none is only sparing its own
  // answers. A portal or proxy found on the local network is a fault of its
  // own, whatever the gateway's pings say.
  bool gatewayLossOnly(const DiagnosisInput& in) const {
    return failing(Segment::kLocalNetwork) &&
           in.report.NetHealth.GatewayPing.PacketLossPercent > 0 &&
           healthOf(in.results.InterceptionStatus) != Health::kFailing &&
           healthy(Segment::kInternetAccess);
  }

  bool anyNetworkFailing() const {
    return failing(Segment::kLocalNetwork) || failing(Segment::kInternetAccess) ||
           failing(Segment::kStateNetwork) || failing(Segment::kDNS);
  }

 private:
  struct Tally {
    int failing = 0;
    int healthy = 0;
  };
  static std::size_t index(Segment s) { return static_cast<std::size_t>(s); }

  std::array<Tally, std::size(kSegmentsInPathOrder)> tallies_{};
};

// A busy processor or full memory can slow every figure the machine
// measures; a full disk cannot.
bool machineBusy(const report::AnalysisResults& r) {
  return healthOf(r.CPUStatus) == Health::kFailing || healthOf(r.MemoryStatus) == Health::kFailing;
}

enum class Kind { kFault, kConflict, kMissing, kNone };

// One row of the verdict table, read top to bottom: the first row whose
// condition holds gives the verdict, so each row is ruled out by the rows
// above it.
struct Rule {
  Kind kind;
  Segment segment;  // where a fault sits
  bool (*applies)(const SegmentHealth&, const DiagnosisInput&);
};

constexpr Rule kVerdictTable[] = {
    // The gateway loses pings while the Internet beyond it loses none:
    // undetermined, the gateway may only be sparing its own answers.
    {Kind::kConflict, Segment::kLocalNetwork,
     [](const SegmentHealth& h, const DiagnosisInput& in) { return h.gatewayLossOnly(in); }},
    // The gateway's ping loses packets or is slow.
    {Kind::kFault, Segment::kLocalNetwork,
     [](const SegmentHealth& h, const DiagnosisInput&) {
       return h.failing(Segment::kLocalNetwork);
     }},
    // Ping, velocimetro or public speed test on the Internet path lose,
    // delay or run slow, while the local network is not failing.
    {Kind::kFault, Segment::kInternetAccess,
     [](const SegmentHealth& h, const DiagnosisInput&) {
       return h.failing(Segment::kInternetAccess);
     }},
    // The state network does not answer, its reachability checks disagree,
    // or its figures are graded down, while the paths above are not failing.
    {Kind::kFault, Segment::kStateNetwork,
     [](const SegmentHealth& h, const DiagnosisInput&) {
       return h.failing(Segment::kStateNetwork);
     }},
    // Lookups fail or are slow while every path answers.
    {Kind::kFault, Segment::kDNS,
     [](const SegmentHealth& h, const DiagnosisInput&) { return h.failing(Segment::kDNS); }},
    // Applications fail or the status page reports incidents while the
    // paths to them and the resolvers are healthy.
    {Kind::kFault, Segment::kServices,
     [](const SegmentHealth& h, const DiagnosisInput&) { return h.failing(Segment::kServices); }},
    // Only the machine itself (processor, memory, disk) is graded down.
    {Kind::kFault, Segment::kComputer,
     [](const SegmentHealth& h, const DiagnosisInput&) { return h.failing(Segment::kComputer); }},
    // Nothing failed, but neither the local network nor the Internet was
    // measured: undetermined.
    {Kind::kMissing, Segment::kLocalNetwork,
     [](const SegmentHealth& h, const DiagnosisInput&) {
       return h.unknown(Segment::kLocalNetwork) && h.unknown(Segment::kInternetAccess);
     }},
    // Everything measured is healthy.
    {Kind::kNone, Segment::kLocalNetwork,
     [](const SegmentHealth&, const DiagnosisInput&) { return true; }},
};

// The words of the sentence for each segment.
struct SegmentWords {
  std::string_view name;   // as the sentence's list of healthy parts says it
  std::string_view fault;  // the sentence's opening when the fault sits there
};

SegmentWords wordsFor(Segment s) {
  switch (s) {
    case Segment::kComputer:
      return {"o computador", "O problema está neste computador"};
    case Segment::kLocalNetwork:
      return {"a rede local", "A rede local deste computador está com problemas"};
    case Segment::kInternetAccess:
      return {"a conexão de internet", "A conexão de internet deste local está com problemas"};
    case Segment::kStateNetwork:
      return {"a rede estadual", "A rede estadual está com problemas"};
    case Segment::kDNS:
      return {"o DNS", "Os servidores DNS estão falhando"};
    case Segment::kServices:
      return {"os serviços", "Os serviços estão com problemas"};
  }
  return {};
}

int severity(std::string_view grade) {
  if (grade == report::kStatusBad) return 3;
  if (grade == report::kStatusWarning || grade == report::kStatusUnreachable ||
      grade == report::kStatusDivergence) {
    return 2;
  }
  return healthOf(grade) == Health::kHealthy ? 1 : 0;
}

// The verdict's grade: the worst of its failing findings, where an
// unreachable or divergent state network asks for attention.
report::StatusIndicator verdictGrade(std::span<const Finding> findings) {
  int worst = 0;
  for (const Finding& f : findings) {
    if (healthOf(f.grade) == Health::kFailing) worst = std::max(worst, severity(f.grade));
  }
  if (worst == 3) return std::string(report::kStatusBad);
  if (worst == 2) return std::string(report::kStatusWarning);
  return std::string(report::kStatusInfo);
}

// "a rede local e os serviços estão normais", over the healthy segments
// other than the verdict's.
std::string healthyClause(const SegmentHealth& health, const Segment* except) {
  std::vector<std::string_view> names;
  for (Segment s : kSegmentsInPathOrder) {
    if ((except == nullptr || s != *except) && health.healthy(s)) names.push_back(wordsFor(s).name);
  }
  if (names.empty()) return {};
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += i + 1 == names.size() ? " e " : ", ";
    out += names[i];
  }
  const bool plural = names.size() > 1 || names[0] == wordsFor(Segment::kServices).name;
  out += plural ? " estão normais" : " está normal";
  return out;
}

const Finding* firstFailing(std::span<const Finding> findings, Segment segment) {
  const Finding* top = nullptr;
  for (const Finding& f : findings) {
    if (f.segment != segment || healthOf(f.grade) != Health::kFailing) continue;
    if (top == nullptr || severity(f.grade) > severity(top->grade)) top = &f;
  }
  return top;
}

// A finding begins a sentence of its own; inside the verdict's it starts in
// lower case, unless it begins with an acronym ("DNS").
std::string lowerFirst(std::string text) {
  const bool word =
      text.size() > 1 && text[0] >= 'A' && text[0] <= 'Z' && !(text[1] >= 'A' && text[1] <= 'Z');
  if (word) text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

std::string_view lower(std::string_view confidence) {
  if (confidence == "alta") return "media";
  return "baixa";
}

// Whether the segments nearer the user than `s` were measured healthy, so
// that the fault can be placed in `s` itself.
bool nearerSegmentsHealthy(const SegmentHealth& h, Segment s) {
  switch (s) {
    case Segment::kLocalNetwork:
      return true;
    case Segment::kInternetAccess:
      return h.healthy(Segment::kLocalNetwork);
    case Segment::kStateNetwork:
    case Segment::kDNS:
    case Segment::kServices:
      return h.healthy(Segment::kLocalNetwork) && h.healthy(Segment::kInternetAccess);
    case Segment::kComputer:
      return !h.anyNetworkFailing();
  }
  return false;
}

// How far the evidence agrees. A local network fault is sure when the
// Internet beyond it suffers too, or when a portal or proxy answered. Elsewhere, several failing
// figures (or none healthy) in the segment with the nearer segments healthy is "alta". A busy
// machine lowers the verdict on anything it measured.
std::string_view confidenceOf(const SegmentHealth& h, Segment s,
                              const report::AnalysisResults& results) {
  std::string_view level;
  if (s == Segment::kLocalNetwork) {
    // A portal's or a proxy's answer is seen directly, not inferred.
    const bool intercepted = healthOf(results.InterceptionStatus) == Health::kFailing;
    level = intercepted || h.failing(Segment::kInternetAccess) ? "alta"
            : h.unknown(Segment::kInternetAccess)              ? "media"
                                                               : "baixa";
  } else if (nearerSegmentsHealthy(h, s)) {
    level = h.failingCount(s) >= 2 || h.healthyCount(s) == 0 ? "alta" : "media";
  } else {
    level = h.failingCount(s) >= 2 ? "media" : "baixa";
  }
  if (s != Segment::kComputer && machineBusy(results)) level = lower(level);
  return level;
}

// Most important first: the verdict's failing figures, the other failing
// ones, then the healthy figures that ruled the other segments out.
json::List<report::DiagnosisEvidence> evidenceOf(std::span<const Finding> findings,
                                                 const Segment* verdict) {
  std::vector<const Finding*> order;
  for (const Finding& f : findings) {
    if (severity(f.grade) > 0) order.push_back(&f);
  }
  const auto rank = [verdict](const Finding* f) {
    const bool failing = healthOf(f->grade) == Health::kFailing;
    const bool own = verdict != nullptr && f->segment == *verdict;
    return (failing ? 0 : 2) + (own ? 0 : 1);
  };
  std::stable_sort(order.begin(), order.end(), [&](const Finding* a, const Finding* b) {
    if (rank(a) != rank(b)) return rank(a) < rank(b);
    return severity(a->grade) > severity(b->grade);
  });
  std::vector<report::DiagnosisEvidence> out;
  out.reserve(order.size());
  for (const Finding* f : order) {
    out.push_back({std::string(segmentName(f->segment)), f->text, f->grade});
  }
  return out;
}

std::string sentence(std::string opening, const std::string& detail, const std::string& clause) {
  if (!detail.empty()) opening += " (" + detail + ")";
  if (!clause.empty()) opening += "; " + clause;
  return opening + ".";
}

}  // namespace

report::Diagnosis Diagnose(const DiagnosisInput& input) {
  const std::vector<Finding> findings = gatherFindings(input);
  const SegmentHealth health(findings);
  const Rule& rule = *std::find_if(std::begin(kVerdictTable), std::end(kVerdictTable),
                                   [&](const Rule& r) { return r.applies(health, input); });

  report::Diagnosis d;
  std::vector<std::string> reasons =
      overallStatusReasons(input.appHealth, input.deepHealth, input.results);
  if (std::string infra = infraStatusReason(input.snapshots); !infra.empty()) {
    reasons.push_back(std::move(infra));
  }
  d.OverallReasons = std::move(reasons);

  switch (rule.kind) {
    case Kind::kFault: {
      const Finding* top = firstFailing(findings, rule.segment);
      d.Segment = segmentName(rule.segment);
      std::vector<Finding> own;
      std::copy_if(findings.begin(), findings.end(), std::back_inserter(own),
                   [&](const Finding& f) { return f.segment == rule.segment; });
      d.Status = verdictGrade(own);
      d.Summary = sentence(std::string(wordsFor(rule.segment).fault),
                           top ? lowerFirst(top->text) : std::string(),
                           healthyClause(health, &rule.segment));
      d.Confidence = confidenceOf(health, rule.segment, input.results);
      d.Evidence = evidenceOf(findings, &rule.segment);
      break;
    }
    case Kind::kConflict:
    case Kind::kMissing: {
      d.Segment = report::kSegmentUndetermined;
      d.Status = verdictGrade(findings);
      const std::string opening =
          rule.kind == Kind::kConflict
              ? "Não foi possível localizar o problema: o gateway perde pacotes, mas a internet "
                "além dele não perde nenhum (o roteador pode estar apenas limitando suas "
                "respostas)"
              : "Não foi possível localizar o problema: a rede local e a internet não foram "
                "medidas";
      d.Summary = sentence(opening, {}, healthyClause(health, nullptr));
      d.Confidence = "baixa";
      d.Evidence = evidenceOf(findings, nullptr);
      break;
    }
    case Kind::kNone: {
      d.Segment = report::kSegmentNone;
      d.Status = report::kStatusGood;
      const std::string clause = healthyClause(health, nullptr);
      d.Summary = "Nenhum problema encontrado" + (clause.empty() ? "" : ": " + clause) + ".";
      const bool everyPart =
          std::all_of(std::begin(kSegmentsInPathOrder), std::end(kSegmentsInPathOrder),
                      [&](Segment s) { return health.healthy(s); });
      d.Confidence = everyPart ? "alta" : "media";
      d.Evidence = evidenceOf(findings, nullptr);
      break;
    }
  }
  return d;
}

}  // namespace kavrilo::analysis
