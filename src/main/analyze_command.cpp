#include "main/analyze_command.h"

#include <utility>

#include "analysis/analyze.h"
#include "base/terminal_text.h"
#include "json/json.h"
#include "main/report_file.h"
#include "platform/fs/file_write.h"

namespace kavrilo::app {

int AnalyzeReportFile(const AnalyzeOptions& options, std::ostream& out, std::ostream& err) {
  const auto fail = [&err](int status, const std::string& message) {
    err << "kavrilo: " << base::TerminalSafe(message) << '\n';
    return status;
  };

  auto [saved, readErr] = ReadRunToGrade(options.inputPath);
  if (readErr) return fail(2, readErr.message());

  const report::AnalyzedReport graded =
      analysis::Analyze(std::move(saved.StatusPage), std::move(saved.Report));
  auto [text, encodeErr] = json::Encode(graded, json::Style::kIndented);
  if (encodeErr) return fail(1, "falha ao converter relatório para JSON: " + encodeErr.message());

  if (options.outputPath.empty()) {
    out << text << '\n';
    out.flush();
    return 0;
  }
  auto [file, openErr] = platform::PendingFile::Create(options.outputPath, 0600);
  if (openErr) {
    return fail(
        2, "não é possível gravar o relatório em " + options.outputPath + ": " + openErr.message());
  }
  if (auto writeErr = file.Commit(text)) {
    return fail(2, "falha ao salvar o arquivo de relatório: " + writeErr.message());
  }
  return 0;
}

}  // namespace kavrilo::app
