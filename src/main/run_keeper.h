#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "main/controller.h"
#include "report/full_report.h"
#include "statuspage/snapshot.h"

namespace kavrilo::app {

// Keeps what a command-line run has measured so far, so that a run stopped
// by a signal still leaves a report: the steps that finished, saved as an
// interrupted report, or, once the whole run was saved, that file. Its Save
// is the run's save function; once Interrupt has begun, no other save
// happens. Safe from any thread.
class RunKeeper {
 public:
  RunKeeper(SaveFunction save, AnalyzeFunction analyze);

  // The step whose "Executando..." record was sent.
  void StepStarted(const std::string& stepID);
  // The report and snapshots after a step (Controller's onStepEnded).
  void StepEnded(const report::FullReport& sofar, const std::vector<statuspage::Snapshot>& snaps);
  // Saves a finished run's report through the save function given.
  base::Outcome<std::string> Save(const report::AnalyzedReport& document);

  // For the signal `signalName`: saves the interrupted report when the run
  // had not been saved yet, and returns the one line that says what was kept
  // and where. Takes the keeper for good: later saves fail, so call it only
  // on the way out of the process.
  std::string Interrupt(const std::string& signalName);

 private:
  const SaveFunction save_;
  const AnalyzeFunction analyze_;

  std::mutex mutex_;
  bool interrupted_ = false;
  std::string underWay_;
  std::optional<report::FullReport> sofar_;
  std::vector<statuspage::Snapshot> snapshots_;
  std::string savedPath_;
  bool savedWithLocator_ = false;
};

}  // namespace kavrilo::app
