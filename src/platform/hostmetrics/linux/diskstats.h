#pragma once

#include <string_view>
#include <vector>

#include "platform/hostmetrics/host_metrics.h"

namespace kavrilo::platform {

// Every device line of /proc/diskstats in file order, disks and partitions
// alike. Sector counts there are in 512-byte units whatever the device's
// own sector size. Lines too short to carry the write figures (the layout of
// partitions on kernels before 2.6.25) are left out.
std::vector<DiskCounters> parseDiskstats(std::string_view text);

}  // namespace kavrilo::platform
