#include "report/report_file.h"

#include <algorithm>
#include <ctime>
#include <mutex>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/gofmt.h"
#include "base/log.h"
#include "json/json.h"
#include "platform/errno_text.h"
#include "platform/fs/directory_lock.h"
#include "platform/fs/entry_status.h"
#include "platform/fs/file_in_use.h"
#include "platform/fs/file_read.h"
#include "platform/fs/file_write.h"
#include "platform/fs/stale_files.h"
#include "platform/fs/temporary_file.h"
#include "platform/fs/write_target.h"

namespace kavrilo::report {

namespace {

constexpr mode_t kNewFileMode = 0600;

// Only names this program writes: "report-", the report id (32 lowercase
// hexadecimal digits) and ".json". A user's report-final.json is theirs.
bool isReportFileName(std::string_view name) {
  constexpr std::string_view prefix = "report-", suffix = ".json";
  constexpr size_t kIDDigits = 32;
  if (name.size() != prefix.size() + kIDDigits + suffix.size()) return false;
  if (!name.starts_with(prefix) || !name.ends_with(suffix)) return false;
  return std::all_of(name.begin() + prefix.size(), name.end() - suffix.size(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The temporary files of saves to `targetName`, and those that earlier
// versions left beside other report files of the directory.
bool isTemporaryOfASave(std::string_view name, std::string_view targetName) {
  if (platform::IsTemporaryFileName(name, targetName)) return true;
  const auto infix = name.rfind(".tmp-");
  return infix != std::string_view::npos && isReportFileName(name.substr(0, infix)) &&
         platform::IsTemporaryFileName(name, name.substr(0, infix));
}

// The report file this process saved last stays marked in use until it
// saves the next one or ends. One process has one latest report: the mark
// is the process's, whichever thread saved.
std::mutex latestSavedMutex;
platform::InUseMark latestSaved;

struct ReportFile {
  std::string name;
  timespec modified{};
};

bool newerThan(const ReportFile& a, const ReportFile& b) {
  if (a.modified.tv_sec != b.modified.tv_sec) return a.modified.tv_sec > b.modified.tv_sec;
  if (a.modified.tv_nsec != b.modified.tv_nsec) return a.modified.tv_nsec > b.modified.tv_nsec;
  return a.name > b.name;
}

// The locator of a saved report, read with the limits of every report reader.
struct SavedLocator {
  struct Report {
    std::string PublicID;
    template <class Self, class Visit>
    static void fields(Self& r, Visit&& f) {
      f("public_id", r.PublicID);
    }
  } Report;
  template <class Self, class Visit>
  static void fields(Self& r, Visit&& f) {
    f("report", r.Report);
  }
};

bool hasLocator(const std::filesystem::path& path) {
  auto [text, readErr] = platform::ReadFileLimited(path, kMaxReportFileBytes);
  if (readErr) return false;
  SavedLocator saved;
  return !json::Decode(text, saved) && !saved.Report.PublicID.empty();
}

base::Outcome<std::string> save(const AnalyzedReport& report, const std::filesystem::path& file,
                                bool cleanUp) {
  auto [text, encodeErr] = EncodeReportFile(report);
  if (encodeErr) return {{}, encodeErr};
  const auto failed = [](const base::Error& err) -> base::Outcome<std::string> {
    return {{}, base::wrapf("falha ao salvar o arquivo de relatório: %w", err)};
  };

  auto [target, resolveErr] = platform::ResolveWriteTarget(file);
  if (resolveErr) return failed(resolveErr);
  const std::filesystem::path directory = platform::DirectoryOf(file);
  // Saves and clean-ups of other runs in this directory wait meanwhile, so
  // any temporary file of ours found here is one that no save is writing.
  const auto lock = platform::DirectoryLock::Acquire(directory);
  const std::string targetName = target.filename().string();
  if (lock.Held() && platform::DirectoryOf(target) == directory) {
    platform::RemoveStaleFiles(
        directory, [&](std::string_view name) { return isTemporaryOfASave(name, targetName); });
  }

  auto [pending, createErr] = platform::PendingFile::Create(target, kNewFileMode);
  if (createErr) return failed(createErr);
  platform::InUseMark mark;
  if (base::Error err = pending.Commit(text, &mark)) return failed(err);
  {
    const std::lock_guard guard(latestSavedMutex);
    latestSaved = std::move(mark);
  }

  if (cleanUp) cleanupReports(directory, kReportFilesKept, file.filename().string());
  return {file.string(), {}};
}

}  // namespace

base::Outcome<std::string> EncodeReportFile(const AnalyzedReport& report) {
  auto [text, err] = json::Encode(report, json::Style::kIndented);
  if (err) return {{}, base::wrapf("falha ao converter relatório para JSON: %w", err)};
  return {std::move(text), {}};
}

base::Outcome<std::string> SaveReportTo(const AnalyzedReport& report,
                                        const std::filesystem::path& file) {
  return save(report, file, false);
}

base::Outcome<std::string> SaveReportIn(const AnalyzedReport& report,
                                        const std::filesystem::path& directory) {
  const std::string name = base::gofmt::sprintf("report-%s.json", report.Report.ID);
  return save(report, directory / name, true);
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
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!isReportFileName(name)) continue;
    // The entry itself, not what a link points to: a link is a file here.
    auto [entry, statErr] = platform::StatEntry(it->path());
    if (statErr || entry.isDirectory) continue;
    files.push_back({name, entry.modified});
  }
  if (ec) {
    base::Logf(
        "Erro ao ler diretório para limpeza: %v",
        base::Error("readdir " + directory.string() + ": " + platform::ErrnoText(ec.value())));
    return;
  }
  if (static_cast<int>(files.size()) <= keep) return;

  std::sort(files.begin(), files.end(), newerThan);
  if (!spare.empty()) {
    // The file just written stays among the kept ones, even when a clock that
    // went back makes it look older than the rest.
    std::stable_partition(files.begin(), files.end(),
                          [&](const ReportFile& f) { return f.name == spare; });
  }
  int unsentKept = 0;
  for (size_t i = static_cast<size_t>(std::max(keep, 0)); i < files.size(); ++i) {
    const std::filesystem::path path = directory / files[i].name;
    if (unsentKept < kUnsentReportFilesKept && !hasLocator(path)) {
      ++unsentKept;
      continue;
    }
    if (platform::RemoveUnlessInUse(path)) {
      base::Logf("INFO: Limpando relatório antigo: %s", files[i].name);
    }
  }
}

}  // namespace kavrilo::report
