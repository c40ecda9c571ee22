/*
 * Reads the figures of a stat line by position and restores process names that the kernel cut
 * short. Parsing first isolates the parenthesised name, because blanks inside it would shift the
 * positions of the fields after it.
 */
#include "platform/hostmetrics/linux/process_stat.h"

#include "platform/hostmetrics/linux/text_fields.h"

namespace kavrilo::platform {

namespace {

// Longest name the kernel keeps (TASK_COMM_LEN less the terminating NUL).
constexpr std::size_t kCommLength = 15;

// Field positions after the name, counting the state field as 0
// (fields 14, 15, 22 and 24 of proc(5)).
constexpr std::size_t kUtime = 11, kStime = 12, kStartTime = 19, kRss = 21;

}  // namespace

base::Outcome<PidStat> parsePidStat(std::string_view text) {
  base::Outcome<PidStat> out;
  const auto open = text.find('(');
  const auto close = text.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
    out.error = base::Error("malformed stat line");
    return out;
  }
  const auto fields = splitFields(trim(text.substr(close + 1)));
  // kRss is the highest index used, so at least 22 fields make all four lookups valid.
  if (fields.size() <= kRss) {
    out.error = base::Error("stat line too short");
    return out;
  }
  // Filled only after both checks, so a failed parse leaves the default figures.
  out.value.comm = std::string(text.substr(open + 1, close - open - 1));
  out.value.cpuTicks = parseUnsigned(fields[kUtime]) + parseUnsigned(fields[kStime]);
  out.value.startTicks = parseUnsigned(fields[kStartTime]);
  out.value.rssPages = parseUnsigned(fields[kRss]);
  return out;
}

std::string processName(const std::string& comm, std::string_view cmdline) {
  // A name below 15 bytes cannot have been cut.
  if (comm.size() < kCommLength) return comm;
  std::string_view argv0 = cmdline.substr(0, cmdline.find('\0'));
  const auto slash = argv0.rfind('/');
  if (slash != std::string_view::npos) argv0 = argv0.substr(slash + 1);
  // An empty command line gives an empty argv0, which cannot begin with `comm`, so `comm` is
  // returned.
  return argv0.starts_with(comm) ? std::string(argv0) : comm;
}

}  // namespace kavrilo::platform
