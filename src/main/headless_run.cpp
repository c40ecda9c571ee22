/*
 * Runs the full diagnosis for the command line: it prepares the output file, lets the controller
 * run the steps and call back to save, then prints the text report. The save function and the
 * pending file share state, so both live in RunHeadless until the controller has returned.
 */
#include "main/headless_run.h"

#include <cstdio>
#include <optional>

#include "base/log.h"
#include "platform/fs/file_write.h"
#include "presenter/report_text.h"
#include "report/report_file.h"

namespace kavrilo::app {

namespace {

void printError(const std::string& message) {
  std::fprintf(stderr, "kavrilo: %s\n", message.c_str());
}

// The command line has no window: progress becomes log lines, and the upload
// retries are already logged by the controller.
class TerminalShell : public Shell {
 public:
  void EmitProgress(const diagnostics::Progress& p) override {
    // Only a finished step has a duration worth showing.
    if (p.Status == diagnostics::kStatusDone) {
      base::Logf("%s %s (%d ms)", p.Message, p.Status, p.DurationMs);
    } else {
      base::Logf("%s %s", p.Message, p.Status);
    }
  }
  void EmitUploadStatus(const std::string&) override {}
  void EmitUploadStarted() override {}
  void EmitUpdateProgress(std::size_t) override {}
  void EmitUpdateAvailable(const std::string&) override {}
  base::Outcome<std::string> ShowDialog(const platform::shell::MessageDialog&) override {
    return {{}, base::Error("não há janela para mostrar diálogos")};
  }
  void Quit() override {}
};

}  // namespace

int RunHeadless(const HeadlessOptions& options, ControllerParts parts) {
  // Stays empty when no output path is given, which leaves naming and saving to the controller.
  SaveFunction save;
  std::optional<platform::PendingFile> output;
  if (!options.outputPath.empty()) {
    // Created before any step runs, so a path that cannot be written ends with status 2 at once
    // instead of after a long run.
    auto [file, openErr] = platform::PendingFile::Create(options.outputPath, 0600);
    if (openErr) {
      printError("não é possível gravar o relatório em " + options.outputPath + ": " +
                 openErr.message());
      return 2;
    }
    output.emplace(std::move(file));
    // The file made up front takes the first save; a later one (with the
    // upload's locator) replaces it whole through a file of its own.
    save = [&](const report::AnalyzedReport& document) -> base::Outcome<std::string> {
      auto [text, encodeErr] = report::EncodeReportFile(document);
      if (encodeErr) return {{}, encodeErr};
      if (!output) {
        auto [again, againErr] = platform::PendingFile::Create(options.outputPath, 0600);
        if (againErr)
          return {{}, base::wrapf("falha ao salvar o arquivo de relatório: %w", againErr)};
        output.emplace(std::move(again));
      }
      base::Error err = output->Commit(text);
      // Dropped whether or not the commit worked, so a save tried again after an error starts from
      // a new file.
      output.reset();
      if (err) return {{}, base::wrapf("falha ao salvar o arquivo de relatório: %w", err)};
      return {options.outputPath, {}};
    };
  }

  TerminalShell shell;
  const Controller controller(std::move(parts), shell);
  auto [run, err] = controller.RunFullDiagnostics(
      {.sourceType = "cli", .steps = options.steps, .upload = options.upload, .save = save});
  if (err) {
    printError(err.message());
    return 1;
  }
  const std::string text = presenter::FormatFullReport(run.Result.Report);
  // stdout is buffered, so a write error may only show at the flush; both are checked.
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    printError("falha ao escrever o relatório na saída padrão");
    return 1;
  }
  // Checked after printing, so a report that could not be saved still reaches standard output.
  if (run.SaveError) return 1;
  base::Logf("INFO: Relatório salvo em: %s", run.SavedPath);
  return 0;
}

}  // namespace kavrilo::app
