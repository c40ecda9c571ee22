#include "platform/hostmetrics/linux/diskstats.h"

#include <gtest/gtest.h>

namespace kavrilo::platform {
namespace {

TEST(ParseDiskstatsTest, ReadsCountersOfEachLine) {
  // A 5.x kernel (17 fields), a 4.x kernel (14 fields) and an old-style
  // partition line with only four figures.
  const auto disks = parseDiskstats(
      " 254       0 vda 69779 23319 3213098 11620 13445 18213 7940168 27549 0 12292 42144 6826 "
      "15 6240928 2902 591 71\n"
      "   8       0 sda 10 0 8 5 20 0 16 40 0 0 0 0 0 0\n"
      "   8       1 sda1 10 8 20 16\n");
  ASSERT_EQ(disks.size(), 2u);

  EXPECT_EQ(disks[0].name, "vda");
  EXPECT_EQ(disks[0].reads, 69779u);
  EXPECT_EQ(disks[0].readBytes, 3213098u * 512);
  EXPECT_EQ(disks[0].readTimeMs, 11620u);
  EXPECT_EQ(disks[0].writes, 13445u);
  EXPECT_EQ(disks[0].writeBytes, 7940168u * 512);
  EXPECT_EQ(disks[0].writeTimeMs, 27549u);

  EXPECT_EQ(disks[1].name, "sda");
  EXPECT_EQ(disks[1].readBytes, 8u * 512);
  EXPECT_EQ(disks[1].writes, 20u);
  EXPECT_EQ(disks[1].writeTimeMs, 40u);
}

}  // namespace
}  // namespace kavrilo::platform
