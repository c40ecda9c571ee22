/*
 * Reports the space of the volumes that matter to a user. It lists the partitions, drops system
 * volumes by name and type before asking for their usage, and then drops those that are unreadable
 * or too small.
 */
#include "sysmetrics/disk_usage.h"

#include <string>

#include "base/log.h"
#include "sysmetrics/log_tag.h"
#include "sysmetrics/units.h"

namespace kavrilo::sysmetrics {

namespace {

constexpr uint64_t kMinTotalBytes = uint64_t{1} << 30;

// System volumes that say nothing about the user's free space.
bool hidden(const platform::Partition& p) {
  // The device test looks at the start of the name only, while "/private/var" may occur anywhere
  // in the mount point.
  return p.device.starts_with("map") || p.fstype == "devfs" || p.fstype == "autofs" ||
         p.mountpoint.find("/private/var") != std::string::npos;
}

}  // namespace

json::List<DiskUsageStats> getPlatformDiskUsage(platform::HostMetrics& host) {
  const auto [partitions, error] = host.Partitions();
  if (error) {
    base::Logf(std::string(kPlatformLogTag) + "falha ao listar partições para uso: %v", error);
    return std::nullopt;
  }
  json::List<DiskUsageStats> out;
  for (const platform::Partition& p : partitions) {
    if (hidden(p)) continue;
    const auto [usage, usageError] = host.Usage(p.mountpoint);
    // The error is tested first, so the size is looked at only after a successful read. One
    // unreadable volume is skipped without a log line and the rest are still reported. A volume of
    // exactly 2^30 bytes is kept.
    if (usageError || usage.total < kMinTotalBytes) continue;
    // Created only when a volume qualifies, so that no result stays absent instead of becoming an
    // empty list.
    if (!out) out.emplace();
    out->push_back({
        .Path = p.mountpoint,
        .Fstype = p.fstype,
        .TotalGB = static_cast<double>(usage.total) * kGBPerByte,
        .UsedGB = static_cast<double>(usage.used) * kGBPerByte,
        .UsedPercent = usage.usedPercent,
    });
  }
  return out;
}

}  // namespace kavrilo::sysmetrics
