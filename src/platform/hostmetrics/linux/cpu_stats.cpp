/*
 * Turns the text of /proc/stat and /proc/cpuinfo into tick counters and core counts, and a pair of
 * counter samples into a busy percentage. The parsers work on text handed to them and open no file
 * themselves. Since the counters are cumulative, a load figure comes from giving busyPercent two
 * samples of the same processor, the earlier one first.
 */
#include "platform/hostmetrics/linux/cpu_stats.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "platform/hostmetrics/linux/text_fields.h"

namespace kavrilo::platform {

namespace {

uint64_t total(const CpuTimes& t) {
  return t.user + t.nice + t.system + t.idle + t.iowait + t.irq + t.softirq + t.steal;
}

// total() includes idle and iowait, so taking them off again cannot drop below zero.
uint64_t busy(const CpuTimes& t) { return total(t) - t.idle - t.iowait; }

}  // namespace

base::Outcome<std::vector<CpuTimes>> parseProcStat(std::string_view text) {
  base::Outcome<std::vector<CpuTimes>> out;
  for (std::string_view line : splitLines(text)) {
    const auto fields = splitFields(line);
    if (fields.empty() || !fields[0].starts_with("cpu")) continue;
    CpuTimes t;
    t.name = std::string(fields[0]);
    // Older kernels print fewer columns; the missing ones stay 0.
    uint64_t* columns[] = {&t.user,   &t.nice, &t.system,  &t.idle,
                           &t.iowait, &t.irq,  &t.softirq, &t.steal};
    // Field 0 is the name, so column i sits in field i + 1. The list ends at steal, which leaves
    // the guest columns after it unread.
    for (std::size_t i = 0; i < std::size(columns) && i + 1 < fields.size(); ++i) {
      *columns[i] = parseUnsigned(fields[i + 1]);
    }
    out.value.push_back(std::move(t));
  }
  // Callers take the front element as the aggregate and the rest as single processors, so the
  // order matters, not just the presence of the line.
  if (out.value.empty() || out.value.front().name != "cpu") {
    out.error = base::Error("/proc/stat: no aggregate cpu line");
  }
  return out;
}

double busyPercent(const CpuTimes& before, const CpuTimes& after) {
  const uint64_t busyBefore = busy(before), busyAfter = busy(after);
  const uint64_t totalBefore = total(before), totalAfter = total(after);
  // Comparing before subtracting keeps the unsigned differences from wrapping when a counter
  // stands still or steps back.
  if (busyAfter <= busyBefore) return 0;
  // Busy time grew while the total did not, so the share is capped here, which also avoids
  // dividing by zero.
  if (totalAfter <= totalBefore) return 100;
  const double share = static_cast<double>(busyAfter - busyBefore) /
                       static_cast<double>(totalAfter - totalBefore) * 100;
  return std::clamp(share, 0.0, 100.0);
}

CpuInfo parseCpuinfo(std::string_view text) {
  CpuInfo info;
  std::set<std::pair<std::string, std::string>> cores;
  std::map<std::string, int> coresPerPackage;
  std::string physicalId;
  for (std::string_view line : splitLines(text)) {
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view key = trim(line.substr(0, colon));
    const std::string_view value = trim(line.substr(colon + 1));
    if (key == "processor") {
      ++info.logicalCores;
      // Without this reset, an entry that has no physical id would be counted under the package of
      // the entry before it.
      physicalId.clear();
    } else if (key == "model name" && info.modelName.empty()) {
      info.modelName = std::string(value);
    } else if (key == "physical id") {
      physicalId = std::string(value);
    } else if (key == "core id") {
      // The set drops repeats, so two threads of one core count once.
      cores.emplace(physicalId, std::string(value));
    } else if (key == "cpu cores") {
      coresPerPackage[physicalId] = static_cast<int>(parseUnsigned(value));
    }
  }
  if (!cores.empty()) {
    info.physicalCores = static_cast<int>(cores.size());
  } else {
    for (const auto& [package, count] : coresPerPackage) info.physicalCores += count;
  }
  if (info.physicalCores == 0) info.physicalCores = info.logicalCores;
  return info;
}

}  // namespace kavrilo::platform
