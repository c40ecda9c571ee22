#pragma once

#include <string>

#include "diagnostics/run_config.h"
#include "main/controller.h"

namespace kavrilo::app {

struct HeadlessOptions {
  diagnostics::StepSelection steps;  // empty: every step
  std::string outputPath;            // empty: report-<id>.json in the working directory
  bool upload = true;
};

// The button's full run without the window, for terminals and tests:
// progress and log lines go to standard error; standard output gets the
// upload lines and then the detailed text report. The report is saved as
// report-<id>.json with the clean-up of old report files, or, with an output
// path, to that file alone (report::SaveReportTo). Where it goes is checked
// before the run starts. Returns the process exit status: 0 when the run
// completed and its report was saved, 1 when the run could not start or the
// save or the text failed, 2 when the output file or the working directory
// cannot take the report.
int RunHeadless(const HeadlessOptions& options, ControllerParts parts);

}  // namespace kavrilo::app
