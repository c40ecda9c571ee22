/*
 * Keeps the latest state of a run so that a stop signal can still leave a report. Steps and saves
 * are recorded as they happen, and Interrupt uses them to choose between naming the saved file,
 * saving a partial report or saying that there is nothing. One mutex covers all of it, so an
 * interruption waits for a save in progress and then sees its result.
 */
#include "main/run_keeper.h"

#include <algorithm>

#include "base/gofmt.h"

namespace kavrilo::app {

namespace {

std::size_t stepsDone(const report::FullReport& r) {
  // The list can be absent, which counts as no steps.
  if (!r.ExecutionLog.Steps) return 0;
  return static_cast<std::size_t>(std::count_if(r.ExecutionLog.Steps->begin(),
                                                r.ExecutionLog.Steps->end(),
                                                [](const auto& s) { return s.Attempted; }));
}

bool logged(const report::FullReport& r, const std::string& stepID) {
  if (!r.ExecutionLog.Steps) return false;
  return std::any_of(r.ExecutionLog.Steps->begin(), r.ExecutionLog.Steps->end(),
                     [&](const auto& s) { return s.Name == stepID; });
}

}  // namespace

RunKeeper::RunKeeper(SaveFunction save, AnalyzeFunction analyze)
    : save_(std::move(save)), analyze_(std::move(analyze)) {}

void RunKeeper::StepStarted(const std::string& stepID) {
  const std::lock_guard lock(mutex_);
  underWay_ = stepID;
}

void RunKeeper::StepEnded(const report::FullReport& sofar,
                          const std::vector<statuspage::Snapshot>& snaps) {
  const std::lock_guard lock(mutex_);
  // The name is cleared only when the report's log holds that step. If the report of an earlier
  // step arrives after the next has started, the new name stays.
  if (!underWay_.empty() && logged(sofar, underWay_)) underWay_.clear();
  sofar_ = sofar;
  snapshots_ = snaps;
}

base::Outcome<std::string> RunKeeper::Save(const report::AnalyzedReport& document) {
  const std::lock_guard lock(mutex_);
  if (interrupted_) return {{}, base::Error("a execução foi interrompida")};
  auto saved = save_(document);
  // A failed save leaves the path of an earlier successful one in place, since that is what an
  // interruption should name.
  if (!saved.error) {
    savedPath_ = saved.value;
    savedWithLocator_ = !document.Report.PublicID.empty();
  }
  return saved;
}

std::string RunKeeper::Interrupt(const std::string& signalName) {
  // Held while the partial report is saved; from here on every other save
  // is refused, so nothing writes over the file before the process ends.
  const std::lock_guard lock(mutex_);
  interrupted_ = true;
  if (!savedPath_.empty()) {
    if (savedWithLocator_) {
      return base::gofmt::sprintf(
          "kavrilo: interrompido (%s); o relatório enviado está salvo em: %s", signalName,
          savedPath_);
    }
    return base::gofmt::sprintf(
        "kavrilo: interrompido (%s) antes do fim do envio; o relatório completo, sem localizador, "
        "está salvo em: %s",
        signalName, savedPath_);
  }
  // No step has ended, so there is nothing to save.
  if (!sofar_) {
    return base::gofmt::sprintf(
        "kavrilo: interrompido (%s) antes do fim da primeira etapa; nenhum relatório foi salvo",
        signalName);
  }
  report::FullReport partial = *sofar_;
  partial.Interrupted = report::Interruption{.Signal = signalName, .Step = underWay_};
  // Counted before partial is moved into the analysis. Log entries that were not attempted are
  // left out: two attempted and one not give 2.
  const std::size_t done = stepsDone(partial);
  const report::AnalyzedReport document = analyze_(snapshots_, std::move(partial));
  // Calls the function directly, because Save would refuse now that interrupted_ is set and would
  // also ask for the mutex held here.
  auto [path, err] = save_(document);
  // Between two steps no name is set, and the message leaves this part out.
  const std::string during =
      underWay_.empty() ? "" : base::gofmt::sprintf(" durante a etapa '%s'", underWay_);
  if (err) {
    return base::gofmt::sprintf(
        "kavrilo: interrompido (%s)%s; falha ao salvar o relatório parcial: %s", signalName, during,
        err.message());
  }
  return base::gofmt::sprintf(
      "kavrilo: interrompido (%s)%s; relatório parcial com %d etapa(s) concluída(s) salvo em: %s "
      "(não enviado)",
      signalName, during, done, path);
}

}  // namespace kavrilo::app
