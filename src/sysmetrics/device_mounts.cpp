/*
 * Ties disk names to mount points: the host overload lists the partitions and hands them to the
 * vector overload, and mountpointOf looks names up in the resulting map.
 */
#include "sysmetrics/device_mounts.h"

#include "base/log.h"
#include "sysmetrics/log_tag.h"

namespace kavrilo::sysmetrics {

std::map<std::string, std::string> mountpointsByDevice(
    const std::vector<platform::Partition>& partitions) {
  std::map<std::string, std::string> mounts;
  for (const platform::Partition& p : partitions) {
    const auto slash = p.device.rfind('/');
    // A device without a slash, such as "rootfs", is its own key. Assigning through operator[]
    // replaces an earlier entry, which insert would keep.
    mounts[slash == std::string::npos ? p.device : p.device.substr(slash + 1)] = p.mountpoint;
  }
  return mounts;
}

std::map<std::string, std::string> mountpointsByDevice(platform::HostMetrics& host) {
  const auto [partitions, error] = host.Partitions();
  if (error) {
    base::Logf(std::string(kPlatformLogTag) + "falha ao listar partições: %v", error);
    return {};
  }
  return mountpointsByDevice(partitions);
}

std::string mountpointOf(const std::map<std::string, std::string>& mounts,
                         const std::string& device) {
  const auto it = mounts.find(device);
  // A partition listed with an empty mount point stays in the map but reads as unknown.
  return it == mounts.end() || it->second.empty() ? "N/A" : it->second;
}

}  // namespace kavrilo::sysmetrics
