#include "main/analyze_command.h"

#include <cstdio>
#include <optional>
#include <utility>

#include "analysis/analyze.h"
#include "base/terminal_text.h"
#include "json/json.h"
#include "main/report_file.h"
#include "platform/fs/file_write.h"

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

  auto [saved, readErr] = ReadRunToGrade(options.inputPath);
  if (readErr) return fail(2, readErr.message());

  const report::AnalyzedReport graded =
      analysis::Analyze(std::move(saved.StatusPage), std::move(saved.Report));
  auto [text, encodeErr] = json::Encode(graded, json::Style::kIndented);
  if (encodeErr) return fail(1, "falha ao converter relatório para JSON: " + encodeErr.message());

  if (!file) {
    out << EscapeTerminalControlsInJSON(text) << '\n';
    out.flush();
    return 0;
  }
  if (auto writeErr = file->Commit(text)) {
    return fail(2, "falha ao salvar o arquivo de relatório: " + writeErr.message());
  }
  return 0;
}

}  // namespace kavrilo::app
