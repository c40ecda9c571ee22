#pragma once

#include "json/fields.h"
#include "sysmetrics/facilities.h"
#include "sysmetrics/metrics.h"

namespace kavrilo::sysmetrics {

// Per-disk throughput and latency over about 5 seconds, with the mount point
// of each disk where a partition names it. Each platform measures it its own
// way: Linux from two samples of the kernel's disk counters, macOS from
// `iostat`. Failures are logged with the platform tag and give no list.
json::List<DiskIOStats> getPlatformDiskIOStats(const Facilities& facilities);

}  // namespace kavrilo::sysmetrics
