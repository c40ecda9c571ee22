#include "main/analyze_command.h"

#include <cstdio>
#include <utility>

#include "analysis/analyze.h"
#include "base/terminal_text.h"
#include "main/report_file.h"
#include "platform/fs/write_target.h"
#include "report/report_file.h"

namespace kavrilo::app {

std::string EscapeTerminalControlsInJSON(std::string_view json) {
  std::string out;
  out.reserve(json.size());
  for (std::size_t i = 0; i < json.size(); ++i) {
    const auto byte = static_cast<unsigned char>(json[i]);
    // U+0080 to U+009F are C2 80 to C2 9F in UTF-8; the encoder already
    // escapes C0 controls, and writes valid UTF-8 only.
    if (byte == 0xC2 && i + 1 < json.size()) {
      const auto next = static_cast<unsigned char>(json[i + 1]);
      if (next >= 0x80 && next <= 0x9F) {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(next));
        out += escape;
        ++i;
        continue;
      }
    }
    if (byte == 0x7F) {
      out += "\\u007f";
      continue;
    }
    out += json[i];
  }
  return out;
}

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
    out << EscapeTerminalControlsInJSON(text) << '\n';
    out.flush();
    return 0;
  }
  if (auto saveErr = report::SaveReportTo(graded, options.outputPath).error) {
    return fail(2, saveErr.message());
  }
  return 0;
}

}  // namespace kavrilo::app
