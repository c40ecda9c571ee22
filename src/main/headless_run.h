#pragma once

#include <string>

#include "config/settings.h"
#include "diagnostics/probes.h"
#include "diagnostics/run_config.h"

namespace kavrilo::app {

struct HeadlessOptions {
  diagnostics::StepSelection steps;  // empty: every step
  std::string outputPath;            // empty: report-<id>.json in the working directory
};

// A run without the window, for terminals and tests: progress goes to the log
// (standard error), the report document to the output file as indented JSON,
// created with mode 0600, and the detailed text report to standard output at
// the end. The output path is checked before the run starts and
// the file only appears once it is complete. Returns the process exit status:
// 0 on success, 2 when the output cannot be written, 1 when the report cannot
// be encoded.
int RunHeadless(const HeadlessOptions& options, const config::Settings& settings,
                const diagnostics::Probes& probes);

}  // namespace kavrilo::app
