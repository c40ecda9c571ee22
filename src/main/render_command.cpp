#include "main/render_command.h"

#include "base/gofmt.h"
#include "json/json.h"
#include "platform/fs/file_read.h"
#include "presenter/report_text.h"
#include "report/analyzed_report.h"

namespace kavrilo::app {

base::Outcome<std::string> RenderReportFile(const std::filesystem::path& path) {
  // A report streamed from another machine or program arrives through a pipe.
  auto [text, readErr] =
      platform::ReadFileLimited(path, kMaxReportFileBytes, platform::Streams::kAccept);
  if (readErr) {
    return {{}, base::wrapf("falha ao ler o arquivo de relatório %s: %w", path.string(), readErr)};
  }
  report::AnalyzedReport document;
  if (base::Error decodeErr = json::Decode(text, document)) {
    return {
        {},
        base::wrapf("falha ao decodificar o JSON do relatório %s: %w", path.string(), decodeErr)};
  }
  // Every run names its report: a document without that name is some other
  // JSON that happened to decode, and would render as an empty report.
  if (document.Report.ID.empty()) {
    return {{},
            base::Error(path.string() +
                        " não é um documento de relatório: falta \"report\" com o seu \"id\"")};
  }
  return {presenter::FormatFullReport(document), {}};
}

}  // namespace kavrilo::app
