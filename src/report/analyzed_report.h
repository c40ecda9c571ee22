#pragma once

#include <string>

#include "base/error.h"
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

  // Saves the document as report-<id>.json in the working directory and
  // keeps only the two newest report files there; returns the file's path
  // (report_file.h).
  base::Outcome<std::string> Save() const;

  template <class Self, class Visit>
  static void fields(Self& r, Visit&& f) {
    f("report", r.Report);
    f("analysis", r.Analysis);
    f("status_page", r.StatusPage);
  }
};

}  // namespace kavrilo::report
