/*
 * Covers how device paths become map keys, how lookups answer for unknown or unmounted devices,
 * and what remains when the partition list cannot be read. The first test builds the map from a
 * literal list, the second goes through a fake host and captures the log.
 */
#include "sysmetrics/device_mounts.h"

#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "sysmetrics/fake_host_metrics.h"
#include "sysmetrics/log_tag.h"

namespace kavrilo::sysmetrics {
namespace {

TEST(MountpointsByDeviceTest, LastPathElementAndLaterWins) {
  const auto mounts = mountpointsByDevice(std::vector<platform::Partition>{
      {"/dev/disk3s1", "/Volumes/Old", "apfs"},
      {"/dev/disk3s1", "/Volumes/New", "apfs"},
      {"/dev/vda", "/", "ext4"},
      {"/dev/sdb1", "", "ext4"},
      {"rootfs", "/rootfs", "ext4"},
  });
  struct Case {
    std::string device, want;
  };
  // "sdb1" is in the map with an empty mount point, while "disk3" is not a key at all: lookup is
  // exact, so it does not pick up "disk3s1". Both read "N/A".
  const Case cases[] = {
      {"disk3s1", "/Volumes/New"}, {"vda", "/"},     {"sdb1", "N/A"},
      {"rootfs", "/rootfs"},       {"disk3", "N/A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    EXPECT_EQ(mountpointOf(mounts, c.device), c.want);
  }
}

TEST(MountpointsByDeviceTest, ListFailureIsLoggedAndGivesNoMounts) {
  testing::LogCapture logs;
  FakeHostMetrics host;
  host.partitions = {{}, base::Error("denied")};
  EXPECT_TRUE(mountpointsByDevice(host).empty());
  EXPECT_EQ(logs.lines(), std::vector<std::string>{std::string(kPlatformLogTag) +
                                                   "falha ao listar partições: denied"});
}

}  // namespace
}  // namespace kavrilo::sysmetrics
