#pragma once

#include <cstddef>
#include <filesystem>

#include "base/error.h"
#include "main/report_size_limit.h"
#include "report/analyzed_report.h"

namespace kavrilo::app {

// Reads the run inside a saved report document: its "report" and its
// "status_page". Its "analysis" is not read at all (it may be absent, stale or
// malformed), so the result's Analysis is empty. Fails when the file cannot be
// read (a FIFO or pipe is read as it streams; a directory, device or socket
// is refused) or is larger than kMaxReportFileBytes, when it is not JSON, or when it
// is not a report document: not an object, members of the wrong kind, or a
// "report" without its "id".
base::Outcome<report::AnalyzedReport> ReadRunToGrade(const std::filesystem::path& path);

}  // namespace kavrilo::app
