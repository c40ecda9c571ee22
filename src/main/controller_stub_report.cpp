/*
 * Answers in place of a run with a report from disk: lists the stub directory, sorts it, takes the
 * first matching file, reads it within the size limit and decodes it into a result marked as
 * loaded. SavedPath and SaveError stay empty, so the page's JSON omits them.
 */
#include <algorithm>
#include <system_error>

#include "base/gofmt.h"
#include "json/json.h"
#include "main/controller.h"
#include "main/report_size_limit.h"
#include "platform/errno_text.h"
#include "platform/fs/file_read.h"

namespace kavrilo::app {

bool Controller::IsStubMode() const { return parts_.env("KAVRILO_STUB_MODE") == "true"; }

base::Outcome<FullDiagnosticsResult> Controller::GetStubReport() const {
  const std::filesystem::path& dir = parts_.stubDirectory;
  std::error_code ec;
  std::vector<std::filesystem::directory_entry> entries;
  // These overloads report failure through `ec` instead of throwing. A failed open or increment
  // ends the loop, and the partial list is then discarded.
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    entries.push_back(*it);
  }
  if (ec) {
    return {
        {},
        base::wrapf("não foi possível ler o diretório de relatórios: %w",
                    base::Error("open " + dir.string() + ": " + platform::ErrnoText(ec.value())))};
  }
  // Directory order is unspecified, so sorting makes the choice repeatable. Names compare as text:
  // report-10.json comes before report-9.json.
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });

  // An entry whose type cannot be read is skipped like a directory, and the search goes on.
  auto found = std::find_if(entries.begin(), entries.end(), [](const auto& entry) {
    const std::string name = entry.path().filename().string();
    std::error_code typeErr;
    return name.starts_with("report-") && name.ends_with(".json") && !entry.is_directory(typeErr) &&
           !typeErr;
  });
  if (found == entries.end()) {
    return {{},
            base::wrapf("nenhum arquivo 'report-*.json' encontrado no diretório %s", dir.string())};
  }

  const std::string path = found->path().string();
  parts_.printOut(base::gofmt::sprintf("INFO: [STUB] Carregando relatório do arquivo: %s\n", path));
  auto [text, readErr] = platform::ReadFileLimited(path, kMaxReportFileBytes);
  if (readErr)
    return {{}, base::wrapf("falha ao ler o arquivo de relatório %s: %w", path, readErr)};

  FullDiagnosticsResult result;
  if (auto decodeErr = json::Decode(text, result.Report)) {
    return {{}, base::wrapf("falha ao decodificar o JSON do relatório: %w", decodeErr)};
  }
  result.UploadStatus = kStubLoaded;
  return {std::move(result), {}};
}

}  // namespace kavrilo::app
