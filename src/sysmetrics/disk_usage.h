#pragma once

#include "json/fields.h"
#include "platform/hostmetrics/host_metrics.h"
#include "sysmetrics/metrics.h"

namespace kavrilo::sysmetrics {

// Space of each physical volume worth showing, in partition order. Left out:
// devices named "map...", "devfs" and "autofs" file systems, anything mounted
// under "/private/var", volumes whose usage cannot be read and volumes
// smaller than 1 GB (2^30 bytes). Absent when the partitions cannot be listed
// (logged) or none qualifies.
json::List<DiskUsageStats> getPlatformDiskUsage(platform::HostMetrics& host);

}  // namespace kavrilo::sysmetrics
