#pragma once

#include <atomic>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/error.h"
#include "main/controller.h"
#include "main/shell.h"
#include "platform/shell/shell.h"

namespace kavrilo::app {

// The controller's view of the window: events go to the page, dialogs and
// quitting to the window. Before the window has started (no context yet)
// events are dropped and dialogs fail.
class WindowShell : public Shell {
 public:
  void Attach(platform::shell::Context& ctx) { ctx_.store(&ctx); }

  void EmitProgress(const diagnostics::Progress& progress) override;
  void EmitUploadStatus(const std::string& text) override;
  void EmitUploadStarted() override;
  void EmitUpdateProgress(std::size_t received) override;
  void EmitUpdateAvailable(const std::string& latestVersion) override;
  void EmitProgressDetail(const diagnostics::ProgressDetail& detail) override;
  base::Outcome<std::string> ShowDialog(const platform::shell::MessageDialog& dialog) override;
  // Called after an update was installed. Before the first run of this
  // window it closes the window so that the process restarts. Once a run has
  // begun, its results are on the page (or coming): a restart would lose
  // them, so it tells the page ("update_installed") and the restart waits
  // for RestartNow.
  void Quit() override;
  // The restart offered after an update: closes the window for it. Fails
  // when no update was installed, or while a run is in progress.
  base::Error RestartNow();

  // The one run the window allows at a time: refused (kRunInProgress) while
  // one is in progress, and (kRestartPending) once an update is installed.
  base::Error BeginRun();
  void EndRun();
  // True once the window is closing for a restart (not when the user closed
  // it while the restart was on offer).
  bool Restarting() const;

 private:
  void emit(std::string_view event, base::Outcome<std::string> json);

  // Stored on the window's thread at start-up, read by the page's calls.
  std::atomic<platform::shell::Context*> ctx_{nullptr};
  mutable std::mutex mu_;
  bool running_ = false;           // guarded by mu_
  bool runBegun_ = false;          // guarded by mu_
  bool restartRequested_ = false;  // guarded by mu_
  bool restarting_ = false;        // guarded by mu_
};

// The window's controller: what the page can call, and what happens at
// start-up, before the window is first shown and before it closes.
class App {
 public:
  explicit App(ControllerParts parts);
  App(const App&) = delete;
  App& operator=(const App&) = delete;
  ~App();

  // The window's options with this controller bound: title, size, colour,
  // the embedded page, the callbacks and the page's methods. The App must
  // outlive the window.
  platform::shell::Options WindowOptions(bool automation);

  // Opens the window and runs it until it closes. Returns 1 (after printing
  // the reason) only when no window can be opened; otherwise never returns:
  // the process ends through platform::EndProcess, so the children of an
  // abandoned run are killed and its pending files removed, or, after an
  // installed update, restarts as `args` (args[0] included).
  int OpenWindow(bool automation, const std::vector<std::string>& args);

  // Stores the context and starts the update check on a thread of its own.
  void Startup(platform::shell::Context& ctx);
  bool OnBeforeClose(platform::shell::Context& ctx);

  // The page's methods; results are the JSON the page reads.
  base::Outcome<std::string> RunFullDiagnostics();
  base::Outcome<std::string> GetStubReport();
  bool IsStubMode() const;
  // `argsJSON` is the call's argument list: one analysed report.
  base::Outcome<std::string> FormatReportToString(const std::string& argsJSON);
  base::Error ApplyUpdate();
  // The user's go-ahead for the restart after an update (WindowShell::Quit).
  base::Error RestartNow();

 private:
  WindowShell shell_;
  Controller controller_;
  std::thread updateTask_;
  std::future<void> updateTaskEnded_;
};

// The refusal of a second run while one is in progress.
inline constexpr const char* kRunInProgress =
    "Um diagnóstico já está em andamento. Aguarde o término para iniciar outro.";

// The refusal of a run once an update is installed and the restart is due.
inline constexpr const char* kRestartPending =
    "Uma nova versão foi instalada. Reinicie a aplicação para iniciar um novo diagnóstico.";

// The refusal of a restart while the run it waits for is still going.
inline constexpr const char* kRestartDuringRun =
    "O diagnóstico ainda está em andamento. Aguarde o término para reiniciar.";

// "Kavrilo ORVANTE (GUI) - Versão <version> (<platform>)".
std::string WindowTitle();

}  // namespace kavrilo::app
