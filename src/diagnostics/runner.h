#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/channel.h"
#include "base/error.h"
#include "diagnostics/probes.h"
#include "diagnostics/progress.h"
#include "diagnostics/progress_detail.h"
#include "diagnostics/run_config.h"
#include "report/full_report.h"
#include "statuspage/snapshot.h"

namespace kavrilo::diagnostics {

struct RunResult {
  report::FullReport Report;
  std::vector<statuspage::Snapshot> Snapshots;  // in capture order
  base::Error Error;                            // always success: failures live in the report
};

// Who watches a run besides the progress queue; either part may be empty.
// Both are called on threads of the run: they must be quick.
struct RunObserver {
  // After each step, selected or not: a copy of the report so far, with the
  // total duration and the execution score of the steps done, and the status
  // page snapshots so far. What an interrupted run keeps.
  std::function<void(const report::FullReport&, const std::vector<statuspage::Snapshot>&)>
      stepEnded;
  // What the running step's probe is doing (Probes::detail).
  std::function<void(const ProgressDetail&)> detail;
};

// Executes diagnostic runs with the given probes. The status page address and
// the server API token are the process settings of the same names.
class Runner {
 public:
  Runner(Probes probes, std::string statusPageURL, std::string apiKey);

  // Runs the selected steps strictly in order on the caller's thread. Each
  // progress record is handed over on `progress` (the caller must keep
  // receiving until the channel is closed, which happens once, at the end,
  // also when an exception leaves Run). An exception thrown inside a step
  // becomes that step's error.
  RunResult Run(const StepSelection& selection, base::Channel<Progress>& progress,
                const RunConfig& config, const RunObserver& observer = {}) const;

 private:
  Probes probes_;
  std::string statusPageURL_;
  std::string apiKey_;
};

}  // namespace kavrilo::diagnostics
