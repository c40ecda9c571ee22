/*
 * Measures disk activity on macOS through iostat, adding mount points from the partition list; if
 * that listing fails, iostat still runs with an empty map.
 */
#include "sysmetrics/device_mounts.h"
#include "sysmetrics/disk_io.h"
#include "sysmetrics/iostat_disk_io.h"

namespace kavrilo::sysmetrics {

json::List<DiskIOStats> getPlatformDiskIOStats(const Facilities& facilities) {
  return iostatDiskIOStats(*facilities.commands, mountpointsByDevice(*facilities.host));
}

}  // namespace kavrilo::sysmetrics
