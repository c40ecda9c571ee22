#pragma once

#include <string>

#include "json/fields.h"
#include "report/status_indicator.h"

namespace kavrilo::report {

// The segments a fault can sit in, as the report names them.
inline constexpr std::string_view kSegmentNone = "nenhum";
inline constexpr std::string_view kSegmentComputer = "computador";
inline constexpr std::string_view kSegmentLocalNetwork = "rede_local";
inline constexpr std::string_view kSegmentInternetAccess = "acesso_internet";
inline constexpr std::string_view kSegmentStateNetwork = "rede_estadual";
inline constexpr std::string_view kSegmentDNS = "dns";
inline constexpr std::string_view kSegmentServices = "servicos";
inline constexpr std::string_view kSegmentUndetermined = "indeterminado";

// One figure behind the verdict: the segment it speaks for, what was seen
// (with its values) and its grade.
struct DiagnosisEvidence {
  std::string Segment;
  std::string Finding;
  StatusIndicator Grade;

  template <class Self, class Visit>
  static void fields(Self& r, Visit&& f) {
    f("segment", r.Segment);
    f("finding", r.Finding);
    f("grade", r.Grade);
  }
};

// Where the run's fault sits, for the user (Summary) and for support (the
// segment, how sure the verdict is and the evidence, most important first).
// OverallReasons says in words which conditions made the overall and the
// infrastructure status what they are. A document written before the verdict
// existed reads back with an empty Segment.
struct Diagnosis {
  std::string Segment;
  StatusIndicator Status;
  std::string Summary;
  std::string Confidence;
  json::List<DiagnosisEvidence> Evidence;
  json::List<std::string> OverallReasons;

  template <class Self, class Visit>
  static void fields(Self& r, Visit&& f) {
    f("segment", r.Segment);
    f("status", r.Status);
    f("summary", r.Summary);
    f("confidence", r.Confidence);
    f("evidence", r.Evidence);
    f("overall_reasons", r.OverallReasons);
  }
};

}  // namespace kavrilo::report
