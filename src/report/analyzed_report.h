#pragma once

#include "json/fields.h"
#include "report/analysis_results.h"
#include "report/full_report.h"
#include "statuspage/snapshot.h"

namespace kavrilo::report {

// The report document: the run's raw results, their grades and the status
// page captures in the order taken. This is what is uploaded, saved, handed
// to the page and rendered.
struct AnalyzedReport {
  FullReport Report;
  AnalysisResults Analysis;
  json::List<statuspage::Snapshot> StatusPage;

  template <class Self, class Visit>
  static void fields(Self& r, Visit&& f) {
    f("report", r.Report);
    f("analysis", r.Analysis);
    f("status_page", r.StatusPage);
  }
};

}  // namespace kavrilo::report
