#pragma once

#include <filesystem>
#include <string>

#include "base/error.h"
#include "report/analyzed_report.h"

namespace kavrilo::report {

// How many report files a save leaves in its directory.
inline constexpr int kReportFilesKept = 2;

// The document as the saved file holds it: indented by two spaces, no line
// break at the end. Failure: "falha ao converter relatório para JSON: ...".
base::Outcome<std::string> EncodeReportFile(const AnalyzedReport& report);

// Writes report-<id>.json into `directory` (a new file gets mode 0600, an
// existing one is replaced whole and keeps its mode), then removes the
// oldest report files beyond kReportFilesKept. Returns the file's path; an
// encoding or writing failure returns the error and cleans up nothing.
base::Outcome<std::string> SaveReportIn(const AnalyzedReport& report,
                                        const std::filesystem::path& directory);

// Removes the oldest report files (entries named report-<32 lowercase hex
// digits>.json that are not directories, by modification time) beyond `keep`, logging each one.
// `spare`, when given, names a file that is never removed: the one a save has
// just written, whatever the other files' times say. Failures are logged or
// ignored, never returned.
void cleanupReports(const std::filesystem::path& directory, int keep,
                    const std::string& spare = {});

}  // namespace kavrilo::report
