#pragma once

#include <map>
#include <string>
#include <vector>

#include "base/time.h"
#include "json/fields.h"
#include "platform/hostmetrics/host_metrics.h"
#include "sysmetrics/facilities.h"
#include "sysmetrics/metrics.h"

namespace kavrilo::sysmetrics {

// How long disk activity is watched.
inline constexpr base::Duration kDiskSampleInterval = std::chrono::seconds(5);

// The activity of each disk between two counter samples `interval` apart, in
// the order of `after`: read and write throughput in MB/s (MB = 2^20 bytes,
// as the system's iostat counts them) and the average time per completed
// request in each direction (0 when there was none). Disks missing from
// `before` and disks that never did any I/O (unused loop or RAM devices) are
// left out. Mount points come from `mounts` ("N/A" when unknown). Absent when
// no disk is left.
json::List<DiskIOStats> diskIOFromCounters(const std::vector<platform::DiskCounters>& before,
                                           const std::vector<platform::DiskCounters>& after,
                                           base::Duration interval,
                                           const std::map<std::string, std::string>& mounts);

// Samples the disk counters, waits kDiskSampleInterval with `facilities.sleep`
// and samples again. A failed sample is logged ("<platform tag>falha ao ler
// estatísticas de disco: ...") and gives no list.
json::List<DiskIOStats> sampleDiskActivity(const Facilities& facilities,
                                           const std::map<std::string, std::string>& mounts);

}  // namespace kavrilo::sysmetrics
