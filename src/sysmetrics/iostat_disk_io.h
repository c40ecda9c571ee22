#pragma once

#include <map>
#include <string>

#include "base/time.h"
#include "json/fields.h"
#include "platform/process/command_runner.h"
#include "sysmetrics/metrics.h"

namespace kavrilo::sysmetrics {

// A measurement that has not ended by then is killed.
inline constexpr base::Duration kIostatTimeout = std::chrono::seconds(12);

// Disk activity from macOS's `iostat`: a help probe ("iostat -h", both
// streams, no time-out) picks the arguments (iostatArguments), then the
// measurement runs with LANG=C, standard output only, killed after
// kIostatTimeout, and its last block is read (parseIostatOutput). A missing
// command, a failed or killed run and unexpected output are logged with the
// platform tag and give no list.
json::List<DiskIOStats> iostatDiskIOStats(platform::CommandRunner& commands,
                                          const std::map<std::string, std::string>& mounts);

}  // namespace kavrilo::sysmetrics
