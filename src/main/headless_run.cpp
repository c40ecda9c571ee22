#include "main/headless_run.h"

#include <cstdio>
#include <thread>

#include "analysis/analyze.h"
#include "base/channel.h"
#include "base/log.h"
#include "base/random.h"
#include "config/targets.h"
#include "diagnostics/runner.h"
#include "json/json.h"
#include "platform/fs/file_write.h"
#include "presenter/report_text.h"
#include "report/analyzed_report.h"
#include "report/source.h"

namespace kavrilo::app {

namespace {

void printError(const std::string& message) {
  std::fprintf(stderr, "kavrilo: %s\n", message.c_str());
}

void logProgress(const diagnostics::Progress& p) {
  if (p.Status == diagnostics::kStatusDone) {
    base::Logf("%s %s (%d ms)", p.Message, p.Status, p.DurationMs);
  } else {
    base::Logf("%s %s", p.Message, p.Status);
  }
}

}  // namespace

int RunHeadless(const HeadlessOptions& options, const config::Settings& settings,
                const diagnostics::Probes& probes) {
  auto [sessionID, randomErr] = base::RandomHex(16);
  if (randomErr) {
    printError("não foi possível gerar o identificador da sessão: " + randomErr.message());
    return 1;
  }

  const std::string outputPath =
      options.outputPath.empty() ? "report-" + sessionID + ".json" : options.outputPath;
  auto [output, openErr] = platform::PendingFile::Create(outputPath, 0600);
  if (openErr) {
    printError("não é possível gravar o relatório em " + outputPath + ": " + openErr.message());
    return 2;
  }

  const diagnostics::RunConfig runConfig{
      .ID = sessionID,
      .Source = report::NewSource("cli", config::ClientVersion),
      .VelocimetroPublicURL = settings.PublicURL,
      .VelocimetroEstadualURL = settings.EstadualURL,
      .AppHealthEndpoints = config::AppHealthEndpoints(),
      .NetworkHealthTargets = config::NetworkHealthTargets(),
      .DeepHealthSettings = config::DeepHealthSettings(settings.ServerAPI),
  };

  const diagnostics::Runner runner(probes, settings.StatusPageAPIURL, settings.APIKey);
  base::Channel<diagnostics::Progress> progress;
  diagnostics::RunResult run;
  {
    // Run closes the queue on every way out, so the printer always ends and
    // is joined here even when Run throws.
    std::jthread printer([&progress] {
      while (auto record = progress.Receive()) logProgress(*record);
    });
    run = runner.Run(options.steps, progress, runConfig);
  }

  const report::AnalyzedReport document =
      analysis::Analyze(std::move(run.Snapshots), std::move(run.Report));
  auto [text, encodeErr] = json::Encode(document, json::Style::kIndented);
  if (encodeErr) {
    printError("falha ao converter relatório para JSON: " + encodeErr.message());
    return 1;
  }
  if (auto writeErr = output.Commit(text)) {
    printError("falha ao salvar o arquivo de relatório: " + writeErr.message());
    return 2;
  }
  // Standard output carries the text report alone, so the saved path is a
  // log line like the progress.
  std::fprintf(stderr, "Relatório salvo em: %s\n", outputPath.c_str());
  const std::string report = presenter::FormatFullReport(document);
  std::fwrite(report.data(), 1, report.size(), stdout);
  std::fflush(stdout);
  return 0;
}

}  // namespace kavrilo::app
