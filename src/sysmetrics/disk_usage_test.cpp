/*
 * Checks getPlatformDiskUsage against a FakeHostMetrics, so partitions and sizes are fixed and no
 * real volume is read. The first test feeds in one mixed partition table from which only two rows
 * may come through, and checks their order, types and conversion to units of 2^30 bytes. The
 * second covers two ways of getting no list at all, which differ in what is logged.
 */
#include "sysmetrics/disk_usage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/log_capture.h"
#include "sysmetrics/fake_host_metrics.h"
#include "sysmetrics/log_tag.h"

namespace kavrilo::sysmetrics {
namespace {

constexpr uint64_t kGiB = uint64_t{1} << 30;

TEST(GetPlatformDiskUsageTest, FiltersAndConverts) {
  FakeHostMetrics host;
  // Only "/" and "/Volumes/Exact" should survive. The autofs, devfs and /private/var rows get 100
  // GiB each below, so size cannot be what drops them.
  host.partitions.value = {
      {"/dev/disk1s1", "/", "apfs"},
      {"/dev/disk2s1", "/Volumes/Small", "msdos"},
      {"map auto_home", "/System/Volumes/Data/home", "autofs"},
      {"/dev/disk5", "/net", "autofs"},
      {"devfs", "/dev", "devfs"},
      {"/dev/disk1s2", "/private/var/vm", "apfs"},
      {"/dev/disk1s3", "/System/Volumes/Data/private/var/folders", "apfs"},
      {"/dev/disk3s1", "/Volumes/Gone", "apfs"},
      {"/dev/disk4s1", "/Volumes/Exact", "exfat"},
  };
  const auto big = [](const std::string& path, uint64_t total, uint64_t used, double percent) {
    return platform::DiskUsage{path, "", total, total - used, used, percent};
  };
  // 500,000,000 bytes is under 2^30 and is dropped, while exactly 2^30 is kept, so the lower limit
  // is inclusive.
  host.usage = {
      {"/", big("/", 1'000'000'000'000, 250'000'000'000, 25)},
      {"/Volumes/Small", big("/Volumes/Small", 500'000'000, 1, 0)},
      {"/System/Volumes/Data/home", big("", 100 * kGiB, 0, 0)},
      {"/net", big("", 100 * kGiB, 0, 0)},
      {"/dev", big("", 100 * kGiB, 0, 0)},
      {"/private/var/vm", big("", 100 * kGiB, 0, 0)},
      {"/System/Volumes/Data/private/var/folders", big("", 100 * kGiB, 0, 0)},
      {"/Volumes/Exact", big("/Volumes/Exact", kGiB, kGiB / 2, 50)},
  };  // "/Volumes/Gone" has no usage: it fails

  const auto list = getPlatformDiskUsage(host);
  ASSERT_TRUE(list.has_value());
  ASSERT_EQ(list->size(), 2u);

  const DiskUsageStats& root = (*list)[0];
  EXPECT_EQ(root.Path, "/");
  EXPECT_EQ(root.Fstype, "apfs");
  // 10^12 / 2^30 is about 931.32, and 2.5 * 10^11 / 2^30 about 232.83.
  EXPECT_NEAR(root.TotalGB, 931.32, 0.005);
  EXPECT_NEAR(root.UsedGB, 232.83, 0.005);
  EXPECT_EQ(root.UsedPercent, 25);

  const DiskUsageStats& exact = (*list)[1];
  EXPECT_EQ(exact.Path, "/Volumes/Exact");
  EXPECT_EQ(exact.Fstype, "exfat");
  EXPECT_EQ(exact.TotalGB, 1.0);
  EXPECT_EQ(exact.UsedGB, 0.5);
}

TEST(GetPlatformDiskUsageTest, NoList) {
  struct Case {
    std::string name;
    base::Outcome<std::vector<platform::Partition>> partitions;
    std::vector<std::string> wantLogs;
  };
  // A failed listing logs one tagged line; a table with no usable volume logs nothing.
  const Case cases[] = {
      {"partitions cannot be listed",
       {{}, base::Error("open /proc/self/mounts: denied")},
       {std::string(kPlatformLogTag) +
        "falha ao listar partições para uso: open /proc/self/mounts: denied"}},
      {"no volume qualifies", {{{"devfs", "/dev", "devfs"}}, {}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case, so the exact comparison below sees no lines from the case before.
    testing::LogCapture logs;
    FakeHostMetrics host;
    host.partitions = c.partitions;
    EXPECT_FALSE(getPlatformDiskUsage(host).has_value());
    EXPECT_EQ(logs.lines(), c.wantLogs);
  }
}

}  // namespace
}  // namespace kavrilo::sysmetrics
