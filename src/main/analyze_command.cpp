#include "main/analyze_command.h"

#include <utility>

#include "analysis/analyze.h"
#include "base/terminal_text.h"
#include "main/report_file.h"
#include "platform/fs/write_target.h"
#include "report/report_file.h"

namespace kavrilo::app {

int AnalyzeReportFile(const AnalyzeOptions& options, std::ostream& out, std::ostream& err) {
  const auto fail = [&err](int status, const std::string& message) {
    err << "kavrilo: " << base::TerminalSafe(message) << '\n';
    return status;
  };

  // The destination is checked before any work, so a bad one (a directory,
  // a device, a FIFO, a read-only place) costs nothing and is left as it was.
  if (!options.outputPath.empty()) {
    if (auto err = platform::CheckReplaceable(options.outputPath)) {
      return fail(
          2, "não é possível gravar o relatório em " + options.outputPath + ": " + err.message());
    }
  }

  auto [saved, readErr] = ReadRunToGrade(options.inputPath);
  if (readErr) return fail(2, readErr.message());

  const report::AnalyzedReport graded =
      analysis::Analyze(std::move(saved.StatusPage), std::move(saved.Report));
  auto [text, encodeErr] = report::EncodeReportFile(graded);
  if (encodeErr) return fail(1, encodeErr.message());
  if (options.outputPath.empty()) {
    out << text << '\n';
    out.flush();
    return 0;
  }
  if (auto saveErr = report::SaveReportTo(graded, options.outputPath).error) {
    return fail(2, saveErr.message());
  }
  return 0;
}

}  // namespace kavrilo::app
