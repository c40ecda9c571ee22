/*
 * Linux disk figures come from `sampleDiskActivity`, fed the host's device-to-mount-point map;
 * `facilities.host` must not be null.
 */
#include "sysmetrics/device_mounts.h"
#include "sysmetrics/disk_activity.h"
#include "sysmetrics/disk_io.h"

namespace kavrilo::sysmetrics {

json::List<DiskIOStats> getPlatformDiskIOStats(const Facilities& facilities) {
  return sampleDiskActivity(facilities, mountpointsByDevice(*facilities.host));
}

}  // namespace kavrilo::sysmetrics
