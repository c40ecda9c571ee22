/*
 * Turns a saved report into a freshly graded one: it prepares the destination, reads the input,
 * grades it, encodes it, and then prints the text or commits it to the file. A failing stage
 * returns at once, so no report text goes out before grading and encoding have succeeded. Status 1
 * is kept for encoding failures; the other failures give 2.
 */
#include "main/analyze_command.h"

#include <optional>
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

  // The destination is checked before any work, so a bad one (a directory,
  // a device, a FIFO) costs nothing and is left as it was.
  std::optional<platform::PendingFile> file;
  if (!options.outputPath.empty()) {
    auto [created, openErr] = platform::PendingFile::Create(options.outputPath, 0600);
    if (openErr) {
      return fail(2, "não é possível gravar o relatório em " + options.outputPath + ": " +
                         openErr.message());
    }
    file.emplace(std::move(created));
  }

  // The input is read before Commit replaces anything, so both options may name the same file.
  auto [saved, readErr] = ReadRunToGrade(options.inputPath);
  if (readErr) return fail(2, readErr.message());

  // Both parts are moved out of `saved`, which must not be used after this.
  const report::AnalyzedReport graded =
      analysis::Analyze(std::move(saved.StatusPage), std::move(saved.Report));
  auto [text, encodeErr] = json::Encode(graded, json::Style::kIndented);
  if (encodeErr) return fail(1, "falha ao converter relatório para JSON: " + encodeErr.message());

  if (!file) {
    out << text << '\n';
    out.flush();
    return 0;
  }
  if (auto writeErr = file->Commit(text)) {
    return fail(2, "falha ao salvar o arquivo de relatório: " + writeErr.message());
  }
  return 0;
}

}  // namespace kavrilo::app
