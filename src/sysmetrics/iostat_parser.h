#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "json/fields.h"
#include "sysmetrics/metrics.h"

namespace kavrilo::sysmetrics {

// Reading the device report of macOS's `iostat`.

// The measurement's arguments: with a count option ("-c" in the output of a
// successful help probe) "-d -w 5 -c 2", otherwise "-d -w 5 2"; either way
// device statistics only, two reports 5 seconds apart.
std::vector<std::string> iostatArguments(bool probeSucceeded, std::string_view probeOutput);

// The last report block: from the last line that begins with "disk" (at its
// very first character) to the end; empty when no line does.
std::vector<std::string_view> lastIostatBlock(const std::vector<std::string_view>& lines);

// One record per line reading a name and three numbers separated by blanks,
// in order; other lines are skipped. The third number is the device's MB/s,
// which the report does not split by direction, so each direction gets half
// of it; latencies are 0. Mount points come from `mounts` ("N/A" when
// unknown).
std::vector<DiskIOStats> parseIostatBlock(const std::vector<std::string_view>& block,
                                          const std::map<std::string, std::string>& mounts);

// The records of the last block of a whole report. Output of fewer than four
// lines (pieces between line feeds) is logged as "<platform tag>saída
// inesperada do iostat" and gives no list; so does a report with no line
// beginning with "disk" (without a log line) or with no record.
json::List<DiskIOStats> parseIostatOutput(std::string_view output,
                                          const std::map<std::string, std::string>& mounts);

}  // namespace kavrilo::sysmetrics
