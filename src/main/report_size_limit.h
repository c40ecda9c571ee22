#pragma once

#include <cstddef>

#include "report/report_file.h"

namespace kavrilo::app {

// Every reader of a report document (render, analyze, the stub run, the page's
// formatting call) holds to the one limit of the report files.
inline constexpr std::size_t kMaxReportFileBytes = report::kMaxReportFileBytes;

}  // namespace kavrilo::app
