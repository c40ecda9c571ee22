/*
 * Joins the page in the window to the controller, in both directions. Events from the controller
 * are encoded as JSON and pushed to the page through a context pointer stored at start-up; calls
 * from the page enter through a method table and return JSON text or an error. Flags under one
 * mutex decide whether a run may begin and whether an installed update closes the window at once
 * or waits for the page to ask. The start-up update check has its own thread, which the App's
 * destructor joins, or ends the process without.
 */
#include "main/app.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "base/gofmt.h"
#include "base/log.h"
#include "config/settings.h"
#include "frontend/frontend.h"
#include "json/json.h"
#include "main/close_confirmation.h"
#include "main/report_size_limit.h"
#include "main/window_placement.h"
#include "presenter/report_text.h"

namespace kavrilo::app {

namespace {

// How long a closing window waits for the start-up update task to end by
// itself before the process ends without it.
constexpr auto kUpdateTaskGrace = std::chrono::seconds(5);

// A method without arguments, wrapped for the bridge.
template <class F>
platform::shell::Method noArgs(F&& f) {
  // The argument text is ignored, not checked, so surplus arguments do not make the call fail.
  return [f = std::forward<F>(f)](const std::string&) { return f(); };
}

}  // namespace

// Takes the encoder's whole outcome, so the Emit methods, which return nothing, need no error
// path: an event that cannot be encoded is logged and dropped.
void WindowShell::emit(std::string_view event, base::Outcome<std::string> json) {
  if (json.error) {
    base::Logf("GUI ERRO: Falha ao codificar o evento %s: %v", event, json.error);
    return;
  }
  // Loaded once, so the pointer tested is the pointer used. With no window yet the event is lost,
  // not queued for a later Attach.
  if (platform::shell::Context* ctx = ctx_.load()) ctx->Emit(event, std::move(json.value));
}

void WindowShell::EmitProgress(const diagnostics::Progress& progress) {
  emit("progress_update", json::Encode(progress));
}

void WindowShell::EmitUploadStatus(const std::string& text) {
  emit("upload_status", json::Encode(text));
}

// The event has no data, but its payload must still be JSON, hence the literal null.
void WindowShell::EmitUploadStarted() {
  emit("upload_started", base::Outcome<std::string>{"null", {}});
}

void WindowShell::EmitUpdateProgress(std::size_t received) {
  emit("update_progress", json::Encode(static_cast<std::uint64_t>(received)));
}

void WindowShell::EmitUpdateAvailable(const std::string& latestVersion) {
  emit("update_available", json::Encode(latestVersion));
}

void WindowShell::EmitProgressDetail(const diagnostics::ProgressDetail& detail) {
  emit("progress_detail", json::Encode(detail));
}

base::Outcome<std::string> WindowShell::ShowDialog(const platform::shell::MessageDialog& dialog) {
  platform::shell::Context* ctx = ctx_.load();
  if (!ctx) return {{}, base::Error("a janela ainda não foi aberta")};
  return ctx->ShowDialog(dialog);
}

// restartRequested_ is set on both paths, so BeginRun refuses from here on. The choice depends on
// runBegun_, not running_: a run that has already ended still has its results on the page.
void WindowShell::Quit() {
  bool offer = false;
  {
    std::lock_guard lock(mu_);
    restartRequested_ = true;
    offer = runBegun_;
    restarting_ = !offer;
  }
  // The lock is released before calling out to the window; mu_ is not recursive, so a callback
  // into this object under the lock would deadlock.
  if (offer) {
    emit("update_installed", base::Outcome<std::string>{"null", {}});
    return;
  }
  if (platform::shell::Context* ctx = ctx_.load()) ctx->Quit();
}

// A refusal changes no flag, so the page can ask again once EndRun has been called. On success
// restartRequested_ stays set, and no run can slip in between the unlock and Quit.
base::Error WindowShell::RestartNow() {
  {
    std::lock_guard lock(mu_);
    if (!restartRequested_) return base::Error("nenhuma atualização foi instalada");
    if (running_) return base::Error(kRestartDuringRun);
    restarting_ = true;
  }
  if (platform::shell::Context* ctx = ctx_.load()) ctx->Quit();
  return {};
}

// running_ is tested first: while a run goes on, a second request is told so even if an update was
// installed meanwhile. EndRun does not reset runBegun_.
base::Error WindowShell::BeginRun() {
  std::lock_guard lock(mu_);
  if (running_) return base::Error(kRunInProgress);
  if (restartRequested_) return base::Error(kRestartPending);
  running_ = true;
  runBegun_ = true;
  return {};
}

void WindowShell::EndRun() {
  std::lock_guard lock(mu_);
  running_ = false;
}

bool WindowShell::Restarting() const {
  std::lock_guard lock(mu_);
  return restarting_;
}

std::string WindowTitle() {
  return base::gofmt::sprintf("Kavrilo ORVANTE (GUI) - Versão %s (%s)", config::ClientVersion,
                              platform::shell::PlatformName());
}

// shell_ is declared before controller_, so it is already constructed when passed here and is
// destroyed after the controller.
App::App(ControllerParts parts) : controller_(std::move(parts), shell_) {}

App::~App() {
  if (!updateTask_.joinable()) return;
  // The window has closed, so the start-up task has normally ended long ago.
  // When it has not, it is downloading an update or waiting for a dialog
  // that the closed window will never answer: it cannot be joined, and it
  // must not outlive the controller it uses nor run into the process's exit.
  // As with the page's calls abandoned at closing, the process ends here.
  if (updateTaskEnded_.wait_for(kUpdateTaskGrace) != std::future_status::ready) {
    base::LogLine("GUI AVISO: Verificação de atualização abandonada ao fechar a janela.");
    // _Exit runs no destructors or atexit handlers and may leave stdio buffers unwritten, so they
    // are flushed first.
    std::fflush(nullptr);
    std::_Exit(0);
  }
  // The future is ready, so the task's function has returned and the join is short. Destroying a
  // joinable std::thread would call std::terminate.
  updateTask_.join();
}

platform::shell::Options App::WindowOptions(bool automation) {
  platform::shell::Options options{
      .Title = WindowTitle(),
      .Width = kWindowWidth,
      .Height = kWindowHeight,
      .Background = {.Red = 248, .Green = 249, .Blue = 250, .Alpha = 1},
      .ResourceRoot = frontend::kResourceRoot,
      .OnStartup = [this](platform::shell::Context& ctx) { Startup(ctx); },
      .OnBeforeShow = [](platform::shell::Context& ctx) { PlaceWindow(ctx); },
      .OnBeforeClose = [this](platform::shell::Context& ctx) { return OnBeforeClose(ctx); },
      .Automation = automation,
  };
  // The keys are the names the page calls. Each handler returns its value as JSON text, so methods
  // with no result answer null, with any failure in the error beside it.
  options.Methods = {
      {"RunFullDiagnostics", noArgs([this] { return RunFullDiagnostics(); })},
      {"GetStubReport", noArgs([this] { return GetStubReport(); })},
      {"IsStubMode", noArgs([this] {
         return base::Outcome<std::string>{IsStubMode() ? "true" : "false", {}};
       })},
      {"FormatReportToString",
       [this](const std::string& args) { return FormatReportToString(args); }},
      {"ApplyUpdate", noArgs([this] {
         return base::Outcome<std::string>{"null", ApplyUpdate()};
       })},
      {"RestartNow", noArgs([this] {
         return base::Outcome<std::string>{"null", RestartNow()};
       })},
  };
  return options;
}

void App::Startup(platform::shell::Context& ctx) {
  // Attached before the thread starts, so the update check finds a window for its events and
  // dialogs.
  shell_.Attach(ctx);
  if (updateTask_.joinable()) return;  // one check per process, however often called
  std::packaged_task<void()> task([this] { controller_.CheckForUpdatesAtStart(); });
  // Taken before the task is moved into the thread, since a moved-from task has no future to give.
  // The destructor needs it for its timed wait, which std::thread::join does not offer.
  updateTaskEnded_ = task.get_future();
  updateTask_ = std::thread(std::move(task));
}

bool App::OnBeforeClose(platform::shell::Context& ctx) { return ConfirmClose(ctx); }

base::Outcome<std::string> App::RunFullDiagnostics() {
  if (base::Error refused = shell_.BeginRun()) {
    base::Logf("GUI AVISO: Pedido de diagnóstico recusado: %v", refused);
    return {{}, refused};
  }
  // Ends the run on every way out, exceptions included; otherwise running_ would stay set and
  // block later runs and the restart. It is created only after BeginRun succeeds, so a refused
  // call cannot end the run of another.
  struct RunEnds {
    WindowShell& shell;
    ~RunEnds() { shell.EndRun(); }
  } runEnds{shell_};
  auto [run, err] = controller_.RunFullDiagnostics({.sourceType = "gui"});
  if (err) return {{}, err};
  return json::Encode(run.Result);
}

base::Outcome<std::string> App::GetStubReport() {
  auto [result, err] = controller_.GetStubReport();
  if (err) return {{}, err};
  return json::Encode(result);
}

bool App::IsStubMode() const { return controller_.IsStubMode(); }

base::Outcome<std::string> App::FormatReportToString(const std::string& argsJSON) {
  // Checked before decoding, so an oversized text is never parsed. The limit covers the whole
  // argument list, brackets included.
  if (argsJSON.size() > kMaxReportFileBytes) {
    return {{}, base::wrapf("o relatório excede o limite de %d bytes", kMaxReportFileBytes)};
  }
  std::vector<report::AnalyzedReport> args;
  if (base::Error err = json::Decode(argsJSON, args)) {
    return {{}, base::wrapf("falha ao decodificar o JSON do relatório: %w", err)};
  }
  // The list must hold exactly one report, which also makes args.front() valid below: [] is
  // refused with 0, [{},{}] with 2.
  if (args.size() != 1) {
    return {{}, base::wrapf("esperado um relatório como argumento, recebidos %d", args.size())};
  }
  return json::Encode(presenter::FormatFullReport(args.front()));
}

base::Error App::ApplyUpdate() { return controller_.ApplyUpdate(); }

base::Error App::RestartNow() {
  if (base::Error err = shell_.RestartNow()) return err;
  base::LogLine("GUI: Reinício pedido após a atualização.");
  return {};
}

}  // namespace kavrilo::app
