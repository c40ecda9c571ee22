/*
 * Turns a saved report into the detailed text by reading it up to a size limit, decoding the JSON
 * and formatting it; if reading or decoding fails, the text is empty and the wrapped error says
 * which step it was.
 */
#include "main/render_command.h"

#include "base/gofmt.h"
#include "json/json.h"
#include "platform/fs/file_read.h"
#include "presenter/report_text.h"
#include "report/analyzed_report.h"

namespace kavrilo::app {

base::Outcome<std::string> RenderReportFile(const std::filesystem::path& path) {
  auto [text, readErr] = platform::ReadFileLimited(path, kMaxReportFileBytes);
  if (readErr) {
    return {{}, base::wrapf("falha ao ler o arquivo de relatório %s: %w", path.string(), readErr)};
  }
  report::AnalyzedReport document;
  if (base::Error decodeErr = json::Decode(text, document)) {
    return {{}, base::wrapf("falha ao decodificar o JSON do relatório: %w", decodeErr)};
  }
  return {presenter::FormatFullReport(document), {}};
}

}  // namespace kavrilo::app
