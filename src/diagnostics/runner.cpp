#include "diagnostics/runner.h"

#include <chrono>
#include <exception>

#include "base/gofmt.h"
#include "diagnostics/execution_log.h"
#include "diagnostics/step_table.h"
#include "statuspage/collector.h"

namespace kavrilo::diagnostics {

namespace {

using Clock = std::chrono::steady_clock;

int64_t millisecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Turns whatever a step throws into the step's error, so one failing probe
// never takes the run and its report down with it.
template <class Call>
base::Error guarded(Call&& call) {
  try {
    return call();
  } catch (const std::exception& e) {
    return base::Error(base::gofmt::sprintf("erro inesperado: %s", e.what()));
  } catch (...) {
    return base::Error("erro inesperado de tipo desconhecido");
  }
}

// Closes the progress queue exactly once: at the end of the run, or on the
// way out when something outside the steps throws, so the reader never
// waits for ever.
class ProgressCloser {
 public:
  explicit ProgressCloser(base::Channel<Progress>& progress) : progress_(progress) {}
  ProgressCloser(const ProgressCloser&) = delete;
  ProgressCloser& operator=(const ProgressCloser&) = delete;
  ~ProgressCloser() { close(); }

  void close() {
    if (!closed_) progress_.Close();
    closed_ = true;
  }

 private:
  base::Channel<Progress>& progress_;
  bool closed_ = false;
};

// Connects the probes' detail relay to the observer for the length of a run.
class DetailAttachment {
 public:
  DetailAttachment(DetailRelay* relay, const RunObserver& observer) : relay_(relay) {
    if (relay_ && observer.detail) relay_->Attach(observer.detail);
  }
  DetailAttachment(const DetailAttachment&) = delete;
  DetailAttachment& operator=(const DetailAttachment&) = delete;
  ~DetailAttachment() {
    if (relay_) relay_->Detach();
  }
  void beginStep(std::string stepID) {
    if (relay_) relay_->BeginStep(std::move(stepID));
  }

 private:
  DetailRelay* relay_;
};

}  // namespace

Runner::Runner(Probes probes, std::string statusPageURL, std::string apiKey)
    : probes_(std::move(probes)),
      statusPageURL_(std::move(statusPageURL)),
      apiKey_(std::move(apiKey)) {}

RunResult Runner::Run(const StepSelection& selection, base::Channel<Progress>& progress,
                      const RunConfig& config, const RunObserver& observer) const {
  ProgressCloser closer(progress);
  DetailAttachment details(probes_.detail.get(), observer);
  const auto runStart = Clock::now();
  RunResult result;
  report::FullReport& report = result.Report;
  report.ID = config.ID;
  report.Source = config.Source;
  report.Timestamp = base::Now();
  report.StepTimings.emplace();
  report.ExecutionLog.Steps.emplace();

  const statuspage::Collector collector = statuspage::NewCollector(statusPageURL_);
  result.Snapshots.push_back(collector.Capture("start"));

  StepContext context{.probes = probes_, .config = config, .apiKey = apiKey_, .report = report};
  const auto stepEnded = [&] {
    if (!observer.stepEnded) return;
    report::FullReport sofar = report;
    sofar.TotalDurationMs = millisecondsSince(runStart);
    sofar.ExecutionScore = calculateExecutionScore(sofar.ExecutionLog.Steps);
    observer.stepEnded(sofar, result.Snapshots);
  };

  for (const StepRow& row : kStepTable) {
    const StepInfo& step = row.info;
    const std::string id(step.id);
    const std::string banner(step.banner);
    if (!selection.empty() && !selection.contains(step.number)) {
      row.skip(context);
      (*report.StepTimings)[id] = 0;
      progress.Send({id, banner, kStatusDone, 0});
      recordExecutionStep(report, id, false, {});
      stepEnded();
      continue;
    }

    const auto stepStart = Clock::now();
    details.beginStep(id);
    progress.Send({id, banner, kStatusRunning, 0});
    if (step.capturesStatusPage) result.Snapshots.push_back(collector.Capture(id));
    base::Error err = guarded([&] {
      if (row.built(probes_)) return row.run(context);
      // A step whose probe this build lacks says so, in the execution log
      // and, where its record has an error, there too, so nobody grades its
      // zeros.
      const std::string text =
          base::gofmt::sprintf("etapa '%s' não disponível nesta versão do cliente", id);
      row.notAvailable(context, text);
      return base::Error(text);
    });
    const int64_t elapsedMs = millisecondsSince(stepStart);
    (*report.StepTimings)[id] = elapsedMs;
    details.beginStep({});
    progress.Send({id, banner, kStatusDone, elapsedMs});
    recordExecutionStep(report, id, true, err);
    stepEnded();
  }

  result.Snapshots.push_back(collector.Capture("end"));
  closer.close();

  report.TotalDurationMs = millisecondsSince(runStart);
  report.ExecutionScore = calculateExecutionScore(report.ExecutionLog.Steps);
  return result;
}

}  // namespace kavrilo::diagnostics
