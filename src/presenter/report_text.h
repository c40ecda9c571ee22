#pragma once

#include <string>

#include "report/analyzed_report.h"

namespace kavrilo::presenter {

// The detailed text report of one analysed run, as a support technician reads
// it: platform header, report header, execution failures, the sections of the
// steps that ran, the infrastructure section, the support box and the footer.
// Lines end in '\n'. A pure function of the report; it renders whatever grades
// the report carries and cannot fail. The report's texts are shown
// terminal-safe (base::TerminalSafe, on one line each): ordinary texts come out
// unchanged, control characters and invalid UTF-8 as visible escapes.
std::string FormatFullReport(const report::AnalyzedReport& analyzed);

}  // namespace kavrilo::presenter
