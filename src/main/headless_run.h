#pragma once

#include <string>

#include "diagnostics/run_config.h"
#include "main/controller.h"

namespace kavrilo::app {

struct HeadlessOptions {
  diagnostics::StepSelection steps;  // empty: every step
  std::string outputPath;            // empty: report-<id>.json in the working directory
  bool upload = true;
  // Standard output gets the saved form of the document (JSON) instead of
  // the text report, and the upload lines go to standard error.
  bool json = false;
};

// The button's full run without the window, for terminals and tests:
// progress and log lines go to standard error (on a terminal with a live
// line for the running step, TerminalProgress); standard output gets the
// upload lines and then the detailed text report (or, with `json`, only the
// document). The report is saved as report-<id>.json with the clean-up of old
// report files, or, with an output path, to that file alone
// (report::SaveReportTo). Where it goes is checked before the run starts. A
// reader of standard output that goes away only ends the writing.
//
// SIGINT, SIGTERM, SIGHUP and SIGQUIT end the run: the commands it started
// are killed, the steps finished so far are saved as an interrupted report
// (never uploaded; a run already saved keeps its file), one line says what
// was kept and where, and the process exits with 128 + the signal's number.
//
// Returns the process exit status: 0 when the run completed and its report
// was saved (and uploaded, when asked), 3 when only the upload failed, 1 when
// the run could not start or the save or standard output failed, 2 when the
// output file or the working directory cannot take the report.
int RunHeadless(const HeadlessOptions& options, ControllerParts parts);

}  // namespace kavrilo::app
