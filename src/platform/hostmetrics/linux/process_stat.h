#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace kavrilo::platform {

// The figures of /proc/PID/stat that a process listing needs.
struct PidStat {
  std::string comm;         // kernel's name, at most 15 bytes
  uint64_t cpuTicks = 0;    // user + system time, in clock ticks
  uint64_t startTicks = 0;  // start time after boot, in clock ticks
  uint64_t rssPages = 0;    // resident set size, in pages
};

// Parses one /proc/PID/stat line. The name sits in parentheses and may itself
// hold blanks and parentheses, so it runs to the last ')'.
base::Outcome<PidStat> parsePidStat(std::string_view text);

// The process's name: `comm`, completed from the base name of argv[0] (the
// text of /proc/PID/cmdline up to its first NUL) when `comm` is the kernel's
// 15-byte cut and argv[0]'s base name begins with it.
std::string processName(const std::string& comm, std::string_view cmdline);

}  // namespace kavrilo::platform
