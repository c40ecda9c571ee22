#pragma once

#include <string>
#include <string_view>

#include "report/full_report.h"

namespace kavrilo::report {

// Who produced a report: the type ("cli" or "gui"; anything else becomes
// "unknown" with a warning), the running executable and the client version.
ReportSource NewSource(std::string_view sourceType, std::string_view clientVersion);

}  // namespace kavrilo::report
