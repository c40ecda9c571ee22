#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "base/error.h"
#include "report/analyzed_report.h"

namespace kavrilo::report {

// How many report files a save leaves in its directory, the newest ones.
inline constexpr int kReportFilesKept = 2;
// Besides those, how many reports that were never uploaded (no locator) a
// clean-up keeps, the newest ones: they may be the only copy of a run.
inline constexpr int kUnsentReportFilesKept = 20;

// Saved reports are a few hundred kilobytes; anything past this is not one.
// Every reader of a report document holds to this one limit.
inline constexpr std::size_t kMaxReportFileBytes = std::size_t{32} << 20;

// The document as the saved file holds it: indented by two spaces, no line
// break at the end. Failure: "falha ao converter relatório para JSON: ...".
base::Outcome<std::string> EncodeReportFile(const AnalyzedReport& report);

// Saves `report` to `file` now, complete or not at all. A link is followed
// to the file it names, a new file gets mode 0600, an existing one is
// replaced whole and keeps its mode. The temporary file lives only during
// the save, and those that earlier saves killed midway left in the same
// directory are removed. The file stays marked in use by this process until
// its next save or its end, so that no other run's clean-up removes it.
// Returns `file`. Failure: "falha ao converter relatório para JSON: ..." or
// "falha ao salvar o arquivo de relatório: ...". Any thread may call it, a
// signal handler not.
base::Outcome<std::string> SaveReportTo(const AnalyzedReport& report,
                                        const std::filesystem::path& file);

// Saves `report` as report-<id>.json in `directory` (SaveReportTo), then
// cleans the directory up (cleanupReports). An encoding or writing failure
// returns the error and cleans up nothing.
base::Outcome<std::string> SaveReportIn(const AnalyzedReport& report,
                                        const std::filesystem::path& directory);

// Removes old report files (entries named report-<32 lowercase hex
// digits>.json that are not directories): it keeps the `keep` newest by
// modification time and, besides them, the kUnsentReportFilesKept newest of
// those without a locator ("public_id"; a file that cannot be read as a
// report counts as one without). It never removes a file that a running
// process marks in use (SaveReportTo), and logs each file it removes.
// `spare`, when given, names a file kept among the newest whatever the times
// say: the one a save has just written. Failures are logged or ignored,
// never returned.
void cleanupReports(const std::filesystem::path& directory, int keep,
                    const std::string& spare = {});

}  // namespace kavrilo::report
