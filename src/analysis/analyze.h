#pragma once

#include "json/fields.h"
#include "report/analyzed_report.h"
#include "report/full_report.h"
#include "statuspage/snapshot.h"

namespace kavrilo::analysis {

// Grades every figure of a finished run and condenses them into the overall
// and infrastructure statuses. Pure: it reads nothing but its arguments,
// cannot fail, and the same input always gives the same document. The report
// and the snapshots come back unchanged inside the document.
report::AnalyzedReport Analyze(json::List<statuspage::Snapshot> snapshots,
                               report::FullReport report);

}  // namespace kavrilo::analysis
