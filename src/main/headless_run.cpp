/*
 * Runs the full diagnosis in a terminal and turns its outcome into an exit status. The report's
 * destination is checked first; then output, progress, keeper, signal watcher, shell and
 * controller are built in that order, because later ones hold references to earlier ones. During
 * the run progress events reach the shell, while saves and finished steps pass through the keeper,
 * which the stop callback also uses to save what there is. Once the run returns, the report goes
 * to standard output and the status is chosen.
 */
#include "main/headless_run.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "base/log.h"
#include "base/terminal_text.h"
#include "main/run_keeper.h"
#include "main/standard_output.h"
#include "main/terminal_progress.h"
#include "platform/core/standard_error.h"
#include "platform/core/standard_streams.h"
#include "platform/core/stop_signals.h"
#include "platform/fs/write_target.h"
#include "platform/process/child_groups.h"
#include "presenter/report_text.h"
#include "report/report_file.h"

namespace kavrilo::app {

namespace {

// Kept apart from status 1 so that a script can tell that the report was saved and only the
// sending failed; ExitStatusHelp lists the same number.
constexpr int kUploadFailedStatus = 3;

void printError(const std::string& message) {
  std::fprintf(stderr, "kavrilo: %s\n", base::TerminalSafe(message).c_str());
}

// The command line has no window: progress becomes lines on standard error,
// and the upload retries are already logged by the controller.
class TerminalShell : public Shell {
 public:
  TerminalShell(TerminalProgress& progress, RunKeeper& keeper)
      : progress_(progress), keeper_(keeper) {}

  void EmitProgress(const diagnostics::Progress& p) override {
    // The keeper learns of the step first, so that an interruption from here on can name it.
    if (p.Status == diagnostics::kStatusRunning) keeper_.StepStarted(p.StepID);
    progress_.OnProgress(p);
  }
  void EmitProgressDetail(const diagnostics::ProgressDetail& d) override { progress_.OnDetail(d); }
  void EmitUploadStatus(const std::string&) override {}
  void EmitUploadStarted() override {}
  void EmitUpdateProgress(std::size_t) override {}
  void EmitUpdateAvailable(const std::string&) override {}
  base::Outcome<std::string> ShowDialog(const platform::shell::MessageDialog&) override {
    // An error rather than an invented answer: a caller that needs a choice sees that nobody made
    // one.
    return {{}, base::Error("não há janela para mostrar diálogos")};
  }
  void Quit() override {}

 private:
  TerminalProgress& progress_;
  RunKeeper& keeper_;
};

// Log lines go above the live line while it is shown.
class LogAboveProgress {
 public:
  explicit LogAboveProgress(TerminalProgress& progress, bool live) : live_(live) {
    if (live_) {
      previous_ =
          base::SetLogSink([&progress](std::string_view line) { progress.WriteLogLine(line); });
    }
  }
  // A second owner would put the previous sink back twice.
  LogAboveProgress(const LogAboveProgress&) = delete;
  LogAboveProgress& operator=(const LogAboveProgress&) = delete;
  ~LogAboveProgress() {
    // The installed sink holds a reference to the progress object, so this must be destroyed
    // before that object is.
    if (live_) base::SetLogSink(std::move(previous_));
  }

 private:
  bool live_;
  base::LogSink previous_;
};

}  // namespace

int RunHeadless(const HeadlessOptions& options, ControllerParts parts) {
  // A destination that cannot take the report is found before the run, so it
  // costs no run; the report itself is written only when there is one.
  SaveFunction save = [](const report::AnalyzedReport& r) { return r.Save(); };
  const auto refused = [](const std::string& where, const base::Error& err) {
    printError("não é possível gravar o relatório em " + where + ": " + err.message());
    return 2;
  };
  if (!options.outputPath.empty()) {
    if (auto err = platform::CheckReplaceable(options.outputPath)) {
      return refused(options.outputPath, err);
    }
    // Holds a reference to the options, which is enough because every save happens before
    // RunHeadless returns.
    save = [&options](const report::AnalyzedReport& document) {
      return report::SaveReportTo(document, options.outputPath);
    };
  } else {
    std::error_code ec;
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    // When the working directory cannot be determined, the check is skipped and the run goes on:
    // an empty Error counts as no refusal.
    if (auto err = ec ? base::Error() : platform::CheckTakesNewFiles(cwd)) {
      return refused(cwd.string(), err);
    }
  }

  StandardOutput out;
  const bool live = platform::StandardErrorIsTerminal();
  TerminalProgress progress(live, options.steps, platform::WriteStandardError,
                            platform::StandardErrorColumns);
  LogAboveProgress logAbove(progress, live);
  // Takes the analyze function now, while parts still holds it; parts is moved into the controller
  // below.
  RunKeeper keeper(save, parts.analyze);
  // With JSON, standard output must hold nothing but the document, so the lines printed during the
  // run are diverted.
  if (options.json)
    parts.printOut = platform::WriteStandardError;
  else
    parts.printOut = [&out](std::string_view text) { out.Write(text); };

  // Before the controller and its threads exist, so that every thread of the
  // run leaves the stop signals to the watcher.
  const platform::StopSignals stop([&](int sig) {
    platform::KillChildGroups();
    // Ends the live line before the final message is written to the same stream.
    progress.Stop();
    const std::string line = keeper.Interrupt(platform::StopSignalName(sig));
    platform::EndChildren();
    platform::WriteStandardError(base::TerminalSafe(line) + "\n");
    // Leaves without running destructors, since the run's threads may still be using these
    // objects. SIGINT (2) gives 130 and SIGTERM (15) gives 143.
    _exit(128 + sig);
  });

  TerminalShell shell(progress, keeper);
  const Controller controller(std::move(parts), shell);
  auto [run, err] = controller.RunFullDiagnostics(
      {.sourceType = "cli",
       .steps = options.steps,
       .upload = options.upload,
       .save = [&](const report::AnalyzedReport& d) { return keeper.Save(d); },
       .onStepEnded =
           [&](const report::FullReport& sofar, const std::vector<statuspage::Snapshot>& snaps) {
             keeper.StepEnded(sofar, snaps);
           }});
  if (err) {
    printError(err.message());
    return 1;
  }
  if (options.json) {
    auto [document, encodeErr] = report::EncodeReportFile(run.Result.Report);
    if (encodeErr) {
      printError(encodeErr.message());
      return 1;
    }
    out.Write(document + "\n");
  } else {
    out.Write(presenter::FormatFullReport(run.Result.Report));
  }
  // Checked after the writing, so a run whose save failed still shows its report.
  if (run.SaveError) return 1;
  if (const std::string failure = out.Failure(); !failure.empty()) {
    printError("falha ao escrever na saída padrão: " + failure +
               "; o relatório está salvo em: " + run.SavedPath);
    return 1;
  }
  if (out.Closed()) base::LogLine("INFO: A saída padrão foi fechada antes do fim do relatório.");
  base::Logf("INFO: Relatório salvo em: %s", run.SavedPath);
  // The outcome is read from the status text: anything without this prefix, an empty text
  // included, counts as a failed upload when one was asked for.
  const bool uploadFailed = options.upload && !run.Result.UploadStatus.starts_with("✅");
  return uploadFailed ? kUploadFailedStatus : 0;
}

}  // namespace kavrilo::app
