/*
 * Takes one run from a random identifier to a graded, saved and, if asked, uploaded report.
 * Progress records pass through a channel to a forwarding thread, which hands them to the shell
 * and is joined before grading starts. Failed saves and uploads are recorded in the result and
 * don't end the run, so the caller still gets the report.
 */
#include <thread>

#include "base/channel.h"
#include "base/log.h"
#include "base/random.h"
#include "base/terminal_text.h"
#include "config/targets.h"
#include "diagnostics/runner.h"
#include "main/controller.h"
#include "report/source.h"

namespace kavrilo::app {

namespace {

// Counts requests, the first one included: a server that keeps answering 503 gets four requests,
// with three status texts between them.
constexpr int kUploadAttempts = 4;

}  // namespace

base::Outcome<report::APIResponse> Controller::uploadReport(
    const report::AnalyzedReport& report) const {
  auto onStatus = [this](const std::string& text) {
    shell_.EmitUploadStatus(text);
    base::Logf("AVISO (GUI): %s", text);
  };
  auto [answer, err] =
      report::Upload(parts_.settings.ServerAPI, parts_.settings.APIKey, config::ClientVersion,
                     kUploadAttempts, onStatus, report, parts_.uploadSleep);
  if (err) return {{}, err};
  // The server's texts go to a terminal: on one line, without controls.
  parts_.printOut(base::gofmt::sprintf("SUCESSO: %s (PublicID: %s - ID: %s)\n",
                                       base::TerminalSafe(answer.Message),
                                       base::TerminalSafe(answer.PublicID), report.Report.ID));
  return {answer, {}};
}

base::Outcome<FullRun> Controller::RunFullDiagnostics(const RunRequest& request) const {
  auto [sessionID, randomErr] = base::RandomHex(16);
  if (randomErr) return {{}, base::wrapf("falha crítica ao gerar ID de sessão: %v", randomErr)};

  // Declared before the thread that reads it, so it is destroyed after that thread has been
  // joined.
  base::Channel<diagnostics::Progress> progress;

  const diagnostics::RunConfig runConfig{
      .ID = sessionID,
      .Source = report::NewSource(request.sourceType, config::ClientVersion),
      .VelocimetroPublicURL = parts_.settings.PublicURL,
      .VelocimetroEstadualURL = parts_.settings.EstadualURL,
      .AppHealthEndpoints = config::AppHealthEndpoints(),
      .NetworkHealthTargets = config::NetworkHealthTargets(parts_.settings.ServerAPI),
      .DeepHealthSettings = config::DeepHealthSettings(parts_.settings.ServerAPI),
  };
  const diagnostics::Runner runner(parts_.probes, parts_.settings.StatusPageAPIURL,
                                   parts_.settings.APIKey);
  diagnostics::RunResult run;
  {
    // Run closes the queue on every way out, exceptions included, so the
    // forwarder always ends and is joined here.
    std::jthread forwarder([this, &progress] {
      while (auto record = progress.Receive()) shell_.EmitProgress(*record);
    });
    // Details skip the queue and go straight to the shell, while progress arrives from the
    // forwarder's thread, so the shell must accept calls from two threads at once.
    const diagnostics::RunObserver observer{
        .stepEnded = request.onStepEnded,
        .detail = [this](const diagnostics::ProgressDetail& d) { shell_.EmitProgressDetail(d); }};
    run = runner.Run(request.steps, progress, runConfig, observer);
  }

  FullRun out;
  FullDiagnosticsResult& result = out.Result;
  result.Report = parts_.analyze(std::move(run.Snapshots), std::move(run.Report));

  // Saved at once, before the upload's retries (up to two minutes): closing
  // the window or interrupting the command line meanwhile keeps the run.
  const SaveFunction save =
      request.save ? request.save : [](const report::AnalyzedReport& r) { return r.Save(); };
  auto saveNow = [&] {
    auto [path, saveErr] = save(result.Report);
    if (saveErr) base::Logf("AVISO: Falha ao salvar relatório local: %v", saveErr);
    return base::Outcome<std::string>{std::move(path), std::move(saveErr)};
  };
  {
    auto [path, saveErr] = saveNow();
    out.SavedPath = std::move(path);
    out.SaveError = std::move(saveErr);
  }

  if (request.upload) {
    parts_.printOut("INFO: Enviando relatório para o servidor central...\n");
    shell_.EmitUploadStarted();
    auto [answer, uploadErr] = uploadReport(result.Report);
    if (uploadErr) {
      result.UploadStatus = base::gofmt::sprintf("❌ Falha no envio: %v", uploadErr);
      base::Logf("%s", result.UploadStatus);
    } else {
      // An answer without a locator leaves the report's field as it was, and then the condition
      // below asks for no second save unless the first one failed.
      if (!answer.PublicID.empty()) result.Report.Report.PublicID = answer.PublicID;
      parts_.printOut(std::string(kUploadSucceeded) + "\n");
      result.UploadStatus = kUploadSucceeded;
    }
    // The same file again, replaced whole, now holding the locator; a first
    // save that failed gets its second chance here.
    if (out.SaveError || !result.Report.Report.PublicID.empty()) {
      auto [path, saveErr] = saveNow();
      // A second save that fails is logged by saveNow and otherwise ignored: the path of a good
      // first save stays, and after two failures the first error is the one reported.
      if (!saveErr) {
        out.SavedPath = std::move(path);
        out.SaveError = {};
      }
    }
  } else {
    result.UploadStatus = "Envio ao servidor central não solicitado.";
    base::LogLine("INFO: " + result.UploadStatus);
  }

  // result refers into out, so the page's copies of path and error are filled in before out is
  // moved away.
  result.SavedPath = out.SavedPath;
  if (out.SaveError) result.SaveError = out.SaveError.message();
  return {std::move(out), {}};
}

}  // namespace kavrilo::app
