#include "main/headless_run.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "base/log.h"
#include "base/terminal_text.h"
#include "platform/fs/write_target.h"
#include "presenter/report_text.h"
#include "report/report_file.h"

namespace kavrilo::app {

namespace {

void printError(const std::string& message) {
  std::fprintf(stderr, "kavrilo: %s\n", base::TerminalSafe(message).c_str());
}

// The command line has no window: progress becomes log lines, and the upload
// retries are already logged by the controller.
class TerminalShell : public Shell {
 public:
  void EmitProgress(const diagnostics::Progress& p) override {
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
  // A destination that cannot take the report is found before the run, so it
  // costs no run; the report itself is written only when there is one.
  SaveFunction save;
  const auto refused = [](const std::string& where, const base::Error& err) {
    printError("não é possível gravar o relatório em " + where + ": " + err.message());
    return 2;
  };
  if (!options.outputPath.empty()) {
    if (auto err = platform::CheckReplaceable(options.outputPath)) {
      return refused(options.outputPath, err);
    }
    save = [&options](const report::AnalyzedReport& document) {
      return report::SaveReportTo(document, options.outputPath);
    };
  } else {
    std::error_code ec;
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    if (auto err = ec ? base::Error() : platform::CheckTakesNewFiles(cwd)) {
      return refused(cwd.string(), err);
    }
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
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    printError("falha ao escrever o relatório na saída padrão");
    return 1;
  }
  if (run.SaveError) return 1;
  base::Logf("INFO: Relatório salvo em: %s", run.SavedPath);
  return 0;
}

}  // namespace kavrilo::app
