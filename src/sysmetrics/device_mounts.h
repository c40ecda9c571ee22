#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/hostmetrics/host_metrics.h"

namespace kavrilo::sysmetrics {

// Device name to mount point, the name being the last element of the
// partition's device path ("/dev/disk3s1" gives "disk3s1"); when two
// partitions give the same name, the later one wins.
std::map<std::string, std::string> mountpointsByDevice(
    const std::vector<platform::Partition>& partitions);

// The same for the machine's partitions. When they cannot be listed, logs
// "<platform tag>falha ao listar partições: ..." and returns an empty map.
std::map<std::string, std::string> mountpointsByDevice(platform::HostMetrics& host);

// The mount point of `device` in `mounts`, or "N/A" when none is known.
std::string mountpointOf(const std::map<std::string, std::string>& mounts,
                         const std::string& device);

}  // namespace kavrilo::sysmetrics
