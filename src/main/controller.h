#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "config/settings.h"
#include "diagnostics/probes.h"
#include "diagnostics/run_config.h"
#include "json/fields.h"
#include "main/shell.h"
#include "report/analyzed_report.h"
#include "report/upload.h"
#include "selfupdater/check.h"
#include "statuspage/snapshot.h"

namespace kavrilo::app {

// The result of a run as the page receives it.
struct FullDiagnosticsResult {
  report::AnalyzedReport Report;
  // Starts with ✅ after a successful upload and ❌ after a failed one.
  std::string UploadStatus;
  // Where the report file was written, or why it could not be; both absent
  // when nothing was saved (stub mode).
  std::string SavedPath;
  std::string SaveError;

  template <class Self, class Visit>
  static void fields(Self& r, Visit&& f) {
    f("report", r.Report);
    f("uploadStatus", r.UploadStatus);
    f("savedPath", r.SavedPath, json::kOmitEmpty);
    f("saveError", r.SaveError, json::kOmitEmpty);
  }
};

inline constexpr const char* kUploadSucceeded = "✅ Relatório enviado com sucesso!";
inline constexpr const char* kStubLoaded = "✅ [STUB] Relatório carregado do disco!";

// Grades a finished run (analysis::Analyze).
using AnalyzeFunction = std::function<report::AnalyzedReport(
    json::List<statuspage::Snapshot> snapshots, report::FullReport report)>;
using SaveFunction = std::function<base::Outcome<std::string>(const report::AnalyzedReport&)>;

// Everything the controller works with; the defaults are the real ones.
struct ControllerParts {
  config::Settings settings;
  diagnostics::Probes probes;
  AnalyzeFunction analyze;
  // Writes a text to standard output (the few lines a run prints there).
  std::function<void(std::string_view)> printOut;
  report::Sleeper uploadSleep = report::SleepFor;
  std::function<base::Outcome<selfupdater::UpdateCheck>(std::string_view baseURL)> checkForUpdate;
  std::function<base::Error(std::string_view baseURL, std::string_view kind)> applyUpdate;
  config::EnvLookup env = config::ProcessEnv;
  std::filesystem::path stubDirectory = "..";  // where stub mode finds its report
};

// How one run is made.
struct RunRequest {
  std::string sourceType = "gui";    // "gui" from the window, "cli" from the command line
  diagnostics::StepSelection steps;  // empty: every step
  bool upload = true;
  // Empty: report-<id>.json in the working directory. Called once before the
  // upload and again after it when the report gained a locator or the first
  // call failed; each call must replace the file whole.
  SaveFunction save;
  // Called on the run's thread after each step with the report so far (see
  // diagnostics::RunObserver); may be empty.
  std::function<void(const report::FullReport&, const std::vector<statuspage::Snapshot>&)>
      onStepEnded;
};

// A finished run: what the page receives and what became of the save.
struct FullRun {
  FullDiagnosticsResult Result;
  std::string SavedPath;  // empty when the save failed
  base::Error SaveError;
};

// The application's controller without its window: the full run, stub mode
// and the update decisions, shared by the window and the command line. Holds
// nothing of a run after returning it; safe to call from several threads.
// Its methods live in controller_full_run.cpp, controller_stub_report.cpp and
// controller_updates.cpp; controller.cpp fills in the default parts.
class Controller {
 public:
  Controller(ControllerParts parts, Shell& shell);
  // Its default parts call back into it: it stays where it was made.
  Controller(const Controller&) = delete;
  Controller& operator=(const Controller&) = delete;

  // Runs the steps, grades, saves, uploads (unless asked not to) and, when
  // the upload brought a locator, saves the same file again with it, with
  // progress emitted through the shell. Upload and save failures are inside
  // the result; the only error is a session identifier that cannot be made.
  base::Outcome<FullRun> RunFullDiagnostics(const RunRequest& request) const;

  // True when KAVRILO_STUB_MODE is exactly "true", read at each call.
  bool IsStubMode() const;

  // The first report-*.json file (in name order, directories skipped) of the
  // stub directory, read back instead of running.
  base::Outcome<FullDiagnosticsResult> GetStubReport() const;

  // The start-up update check: installs a mandatory update (after telling
  // the user) and quits, or announces an optional one. Failures are logged
  // or shown, never returned. Blocks; the window runs it on its own thread.
  void CheckForUpdatesAtStart() const;

  // The optional update the user asked for: quits after a successful
  // installation, returns the error otherwise.
  base::Error ApplyUpdate() const;

 private:
  base::Outcome<report::APIResponse> uploadReport(const report::AnalyzedReport& report) const;

  ControllerParts parts_;
  Shell& shell_;
};

}  // namespace kavrilo::app
