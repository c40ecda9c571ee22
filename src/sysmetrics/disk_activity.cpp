/*
 * Turns cumulative disk counters into rates and latencies. sampleDiskActivity reads the counters,
 * sleeps and reads them again, then diskIOFromCounters pairs the two lists by disk name and works
 * on the differences. A failure of either reading ends the sampling with a log line and no list.
 */
#include "sysmetrics/disk_activity.h"

#include <algorithm>

#include "base/log.h"
#include "sysmetrics/device_mounts.h"
#include "sysmetrics/log_tag.h"

namespace kavrilo::sysmetrics {

namespace {

constexpr double kBytesPerMB = 1024.0 * 1024.0;

// Counters only grow; a smaller second figure means the device was reset or
// replaced in between, which says nothing about this interval.
double grown(uint64_t before, uint64_t after) {
  // Compared before subtracting because the counters are unsigned: 1 - 5 would wrap to a huge
  // number instead of going negative.
  return after > before ? static_cast<double>(after - before) : 0.0;
}

// For example, 600 ms over 50 requests is 12 ms each; with no requests the guard avoids a division
// by zero.
double perRequest(double timeMs, double requests) { return requests > 0 ? timeMs / requests : 0; }

}  // namespace

json::List<DiskIOStats> diskIOFromCounters(const std::vector<platform::DiskCounters>& before,
                                           const std::vector<platform::DiskCounters>& after,
                                           base::Duration interval,
                                           const std::map<std::string, std::string>& mounts) {
  const double seconds = std::chrono::duration<double>(interval).count();
  json::List<DiskIOStats> out;
  for (const platform::DiskCounters& now : after) {
    // Looks at the totals, not the difference, so a disk that was used earlier but idle during the
    // interval is still listed, with zeros.
    if (now.reads == 0 && now.writes == 0) continue;
    // Matched by name rather than by position, since disks can come or go between the samples.
    const auto then = std::find_if(before.begin(), before.end(),
                                   [&](const auto& d) { return d.name == now.name; });
    // Without an earlier reading, the disk's totals would be mistaken for activity within the
    // interval.
    if (then == before.end()) continue;
    const double reads = grown(then->reads, now.reads);
    const double writes = grown(then->writes, now.writes);
    // Created with the first disk kept, so the result is either absent or non-empty.
    if (!out) out.emplace();
    // Growth of 10 MB over 5 seconds gives 2 MB/s. Each direction's latency uses its own time and
    // request count.
    out->push_back({
        .Device = now.name,
        .Mountpoint = mountpointOf(mounts, now.name),
        .ReadMBs = grown(then->readBytes, now.readBytes) / kBytesPerMB / seconds,
        .WriteMBs = grown(then->writeBytes, now.writeBytes) / kBytesPerMB / seconds,
        .AvgReadLatencyMs = perRequest(grown(then->readTimeMs, now.readTimeMs), reads),
        .AvgWriteLatencyMs = perRequest(grown(then->writeTimeMs, now.writeTimeMs), writes),
    });
  }
  return out;
}

json::List<DiskIOStats> sampleDiskActivity(const Facilities& facilities,
                                           const std::map<std::string, std::string>& mounts) {
  const std::string failed =
      std::string(kPlatformLogTag) + "falha ao ler estatísticas de disco: %v";
  const auto first = facilities.host->DiskActivity();
  if (first.error) {
    base::Logf(failed, first.error);
    return std::nullopt;
  }
  // Reached only after a good first sample. The rates below divide by this nominal interval, not
  // by a measured time, so both must use the same constant.
  facilities.sleep(kDiskSampleInterval);
  const auto second = facilities.host->DiskActivity();
  if (second.error) {
    base::Logf(failed, second.error);
    return std::nullopt;
  }
  return diskIOFromCounters(first.value, second.value, kDiskSampleInterval, mounts);
}

}  // namespace kavrilo::sysmetrics
