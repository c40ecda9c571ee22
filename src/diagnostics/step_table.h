#pragma once

#include <array>
#include <string>

#include "base/error.h"
#include "diagnostics/probes.h"
#include "diagnostics/run_config.h"
#include "diagnostics/steps.h"
#include "report/full_report.h"

namespace kavrilo::diagnostics {

// What the steps of one run share: the probes, the run's settings, the report
// they fill, and the network step's verdict on the state network, which the
// state-network velocimetro step reads.
struct StepContext {
  const Probes& probes;
  const RunConfig& config;
  const std::string& apiKey;
  report::FullReport& report;
  bool estadualReachable = false;  // false until the network step says otherwise
};

// Everything the runner does with one step.
struct StepRow {
  const StepInfo& info;
  // False when this build lacks the step's probe.
  bool (*built)(const Probes&);
  // Calls the probe, stores what it filled in the report and returns its error.
  base::Error (*run)(StepContext&);
  // Leaves the report as an unselected step must.
  void (*skip)(StepContext&);
  // Records `text` ("not available in this version") where the step's record
  // carries an error of its own; the execution log gets it either way.
  void (*notAvailable)(StepContext&, const std::string& text);
};

// One row per step, in the order of kSteps.
extern const std::array<StepRow, kSteps.size()> kStepTable;

}  // namespace kavrilo::diagnostics
