/*
 * Encodes a report as indented JSON, commits it to a file named after the report's ID, then prunes
 * older report files in the same directory. AnalyzedReport::Save picks the working directory and
 * leaves the rest to SaveReportIn. Cleanup runs only once the new file is committed, and its own
 * failures don't change the result of the save.
 */
#include "report/report_file.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/log.h"
#include "json/json.h"
#include "platform/errno_text.h"
#include "platform/fs/entry_status.h"
#include "platform/fs/file_write.h"

namespace kavrilo::report {

namespace {

constexpr mode_t kNewFileMode = 0600;

// Only names this program writes: "report-", the report id (32 lowercase
// hexadecimal digits) and ".json". A user's report-final.json is theirs.
bool isReportFileName(const std::string& name) {
  constexpr std::string_view prefix = "report-", suffix = ".json";
  constexpr size_t kIDDigits = 32;
  // Exactly 7 + 32 + 5 = 44 characters. Settling the length first keeps prefix and suffix from
  // overlapping and leaves 32 characters between them to check.
  if (name.size() != prefix.size() + kIDDigits + suffix.size()) return false;
  if (!name.starts_with(prefix) || !name.ends_with(suffix)) return false;
  return std::all_of(name.begin() + prefix.size(), name.end() - suffix.size(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

struct ReportFile {
  std::string name;
  timespec modified{};
};

// Equal times fall back to the name, which is unique within a directory, so the removal order
// doesn't depend on the listing order.
bool olderThan(const ReportFile& a, const ReportFile& b) {
  if (a.modified.tv_sec != b.modified.tv_sec) return a.modified.tv_sec < b.modified.tv_sec;
  if (a.modified.tv_nsec != b.modified.tv_nsec) return a.modified.tv_nsec < b.modified.tv_nsec;
  return a.name < b.name;
}

}  // namespace

base::Outcome<std::string> EncodeReportFile(const AnalyzedReport& report) {
  auto [text, err] = json::Encode(report, json::Style::kIndented);
  if (err) return {{}, base::wrapf("falha ao converter relatório para JSON: %w", err)};
  return {std::move(text), {}};
}

base::Outcome<std::string> SaveReportIn(const AnalyzedReport& report,
                                        const std::filesystem::path& directory) {
  const std::string name = base::gofmt::sprintf("report-%s.json", report.Report.ID);
  const std::filesystem::path path = directory / name;

  // Encoding comes before the file is created, so a report that can't be encoded leaves the
  // directory untouched.
  auto [text, encodeErr] = EncodeReportFile(report);
  if (encodeErr) return {{}, encodeErr};

  auto [file, openErr] = platform::PendingFile::Create(path, kNewFileMode);
  // Commit is skipped when creation failed; both failures share the one message below.
  base::Error writeErr = openErr ? openErr : file.Commit(text);
  if (writeErr) return {{}, base::wrapf("falha ao salvar o arquivo de relatório: %w", writeErr)};

  cleanupReports(directory, kReportFilesKept, name);
  return {path.string(), {}};
}

base::Outcome<std::string> AnalyzedReport::Save() const {
  std::error_code ec;
  const std::filesystem::path directory = std::filesystem::current_path(ec);
  if (ec) {
    return {{},
            base::wrapf("não foi possível obter o diretório atual: %w",
                        base::Error(platform::ErrnoText(ec.value())))};
  }
  return SaveReportIn(*this, directory);
}

void cleanupReports(const std::filesystem::path& directory, int keep, const std::string& spare) {
  std::error_code ec;
  std::filesystem::directory_iterator it(directory, ec);
  if (ec) {
    base::Logf("Erro ao ler diretório para limpeza: %v",
               base::Error("open " + directory.string() + ": " + platform::ErrnoText(ec.value())));
    return;
  }

  std::vector<ReportFile> files;
  // A failed increment turns the iterator into the end iterator, so the loop stops and ec has to
  // be checked after it.
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!isReportFileName(name)) continue;
    // The entry itself, not what a link points to: a link is a file here.
    auto [entry, statErr] = platform::StatEntry(it->path());
    // An entry whose status can't be read is neither counted nor removed.
    if (statErr || entry.isDirectory) continue;
    files.push_back({name, entry.modified});
  }
  // A partial list would give a wrong count and a wrong oldest file, so nothing is removed.
  if (ec) {
    base::Logf(
        "Erro ao ler diretório para limpeza: %v",
        base::Error("readdir " + directory.string() + ": " + platform::ErrnoText(ec.value())));
    return;
  }
  if (static_cast<int>(files.size()) <= keep) return;

  std::sort(files.begin(), files.end(), olderThan);
  if (!spare.empty()) {
    // The file just written stays among the kept ones, even when a clock that
    // went back makes it look older than the rest.
    std::stable_partition(files.begin(), files.end(),
                          [&](const ReportFile& f) { return f.name != spare; });
  }
  // A negative keep counts as 0 here, which stops the unsigned subtraction from wrapping. Three
  // files with keep 2 give 1, the first in the list.
  const size_t excess = files.size() - static_cast<size_t>(std::max(keep, 0));
  for (size_t i = 0; i < excess; ++i) {
    base::Logf("INFO: Limpando relatório antigo: %s", files[i].name);
    // Passing ec keeps remove from throwing, so one file that can't be deleted doesn't stop the
    // rest.
    std::filesystem::remove(directory / files[i].name, ec);
  }
}

}  // namespace kavrilo::report
