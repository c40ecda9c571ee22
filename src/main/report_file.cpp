#include "main/report_file.h"

#include <string>

#include "base/gofmt.h"
#include "json/json.h"
#include "platform/fs/file_read.h"

namespace kavrilo::app {

namespace {

// The members of a saved document that grading starts from.
struct SavedRun {
  report::FullReport Report;
  json::List<statuspage::Snapshot> StatusPage;

  template <class Self, class Visit>
  static void fields(Self& r, Visit&& f) {
    f("report", r.Report);
    f("status_page", r.StatusPage);
  }
};

}  // namespace

base::Outcome<report::AnalyzedReport> ReadRunToGrade(const std::filesystem::path& path) {
  // A report streamed from another machine arrives through a pipe.
  auto [text, readErr] =
      platform::ReadFileLimited(path, kMaxReportFileBytes, platform::Streams::kAccept);
  if (readErr) return {{}, base::wrapf("não foi possível ler o relatório: %w", readErr)};

  SavedRun document;
  if (base::Error err = json::Decode(text, document)) {
    return {{}, base::Error(path.string() + " não é um documento de relatório: " + err.message())};
  }
  // Every run names its report; a document without that name is some other
  // JSON that happened to decode.
  if (document.Report.ID.empty()) {
    return {{},
            base::Error(path.string() +
                        " não é um documento de relatório: falta \"report\" com o seu \"id\"")};
  }
  return {{.Report = std::move(document.Report),
           .Analysis = {},
           .StatusPage = std::move(document.StatusPage)},
          {}};
}

}  // namespace kavrilo::app
