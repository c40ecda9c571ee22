/*
 * Records how each step of a run ended and sums the entries up as a score.
 */
#include "diagnostics/execution_log.h"

#include "base/gofmt.h"
#include "base/log.h"

namespace kavrilo::diagnostics {

void recordExecutionStep(report::FullReport& report, const std::string& stepID, bool attempted,
                         const base::Error& err) {
  report::ExecutionStep step{.Name = stepID, .Attempted = attempted, .Success = true, .Error = {}};
  // A step not attempted keeps Success true, so readers must check Attempted first.
  if (attempted && err) {
    step.Success = false;
    step.Error = err.message();
    base::Logf("ERRO DE EXECUÇÃO (%s): %v", stepID, err);
  }
  auto& steps = report.ExecutionLog.Steps;
  if (!steps) steps.emplace();
  steps->push_back(std::move(step));
}

// With 8 steps, 2 of them skipped and 1 failed, the result is "5/6"; a missing list gives "0/0".
std::string calculateExecutionScore(const json::List<report::ExecutionStep>& steps) {
  int attempted = 0;
  int succeeded = 0;
  if (steps) {
    for (const auto& step : *steps) {
      if (!step.Attempted) continue;
      ++attempted;
      if (step.Success) ++succeeded;
    }
  }
  return base::gofmt::sprintf("%d/%d", succeeded, attempted);
}

}  // namespace kavrilo::diagnostics
