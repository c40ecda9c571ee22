#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hostmetrics/host_metrics.h"

namespace kavrilo::platform {

// Every entry of /proc/self/mounts in mount order, with the octal escapes of
// blanks and backslashes (\040, \011, \012, \134) decoded.
std::vector<Partition> parseMounts(std::string_view text);

// The file-system types of /proc/filesystems that need a device, i.e. those
// not marked "nodev", plus zfs, which is marked so but stores data on disks.
std::set<std::string> parseFilesystems(std::string_view text);

// The mounts that hold data on a device: a device-backed type and a source
// other than "none".
std::vector<Partition> physicalPartitions(const std::vector<Partition>& mounts,
                                          const std::set<std::string>& deviceTypes);

// The type of the mount that holds `path`: the longest mount point that is
// `path` or one of its parent directories, the latest mount winning among
// equals (it hides the earlier ones). Empty when none does.
std::string mountFstype(const std::vector<Partition>& mounts, std::string_view path);

}  // namespace kavrilo::platform
