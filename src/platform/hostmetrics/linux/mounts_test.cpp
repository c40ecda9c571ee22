/*
 * Runs the mount-table helpers on literal text and hand-made mounts, so the results do not depend
 * on the machine. The first test chains both parsers into physicalPartitions, the second looks at
 * escape decoding alone, and the third hands mountFstype a ready vector without parsing anything.
 */
#include "platform/hostmetrics/linux/mounts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kavrilo::platform {
namespace {

// A desktop's /proc/self/mounts, shortened.
constexpr const char* kDesktopMounts =
    "sysfs /sys sysfs rw,nosuid,nodev,noexec,relatime 0 0\n"
    "proc /proc proc rw,nosuid,nodev,noexec,relatime 0 0\n"
    "udev /dev devtmpfs rw,nosuid,relatime,size=8041232k 0 0\n"
    "/dev/nvme0n1p2 / ext4 rw,relatime,errors=remount-ro 0 0\n"
    "tmpfs /run tmpfs rw,nosuid,nodev,noexec,relatime 0 0\n"
    "cgroup2 /sys/fs/cgroup cgroup2 rw,nosuid,nodev,noexec,relatime 0 0\n"
    "/dev/nvme0n1p1 /boot/efi vfat rw,relatime,fmask=0077 0 0\n"
    "/dev/loop3 /snap/core22/1380 squashfs ro,nodev,relatime 0 0\n"
    "/dev/sdb1 /media/ana/My\\040Stick exfat rw,nosuid,nodev,relatime 0 0\n"
    "tank/home /tank/home zfs rw,xattr,noacl 0 0\n"
    "none /mnt/odd ext4 rw 0 0\n"
    "overlay /var/lib/docker/overlay2/x/merged overlay rw,relatime 0 0\n"
    "gvfsd-fuse /run/user/1000/gvfs fuse.gvfsd-fuse rw,nosuid,nodev 0 0\n";

// A type that needs a device has an empty first column, hence the leading tab. zfs is listed as
// nodev here, so its mount survives only through the exception parseFilesystems makes for it.
constexpr const char* kFilesystems =
    "nodev\tsysfs\nnodev\ttmpfs\nnodev\tproc\nnodev\tcgroup2\nnodev\tdevtmpfs\n"
    "\text3\n\text2\n\text4\n\tsquashfs\n\tvfat\n\texfat\n\tfuseblk\nnodev\tfuse\n"
    "nodev\toverlay\nnodev\tzfs\n";

TEST(PartitionsTest, KeepsDeviceBackedMounts) {
  const auto kept = physicalPartitions(parseMounts(kDesktopMounts), parseFilesystems(kFilesystems));
  struct Want {
    std::string device, mountpoint, fstype;
  };
  // In mount order, since the results are compared index by index. /mnt/odd is missing because its
  // source is "none", although ext4 is device-backed; the fuse.gvfsd-fuse mount is missing because
  // the list has no such type.
  const std::vector<Want> want = {
      {"/dev/nvme0n1p2", "/", "ext4"},
      {"/dev/nvme0n1p1", "/boot/efi", "vfat"},
      {"/dev/loop3", "/snap/core22/1380", "squashfs"},
      {"/dev/sdb1", "/media/ana/My Stick", "exfat"},
      {"tank/home", "/tank/home", "zfs"},
  };
  // Stops the test on a wrong count, before the loop could index past the end of `kept`.
  ASSERT_EQ(kept.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i].mountpoint);
    EXPECT_EQ(kept[i].device, want[i].device);
    EXPECT_EQ(kept[i].mountpoint, want[i].mountpoint);
    EXPECT_EQ(kept[i].fstype, want[i].fstype);
  }
}

TEST(ParseMountsTest, DecodesEscapes) {
  // Each doubled backslash is one in the parsed text, so \\040 arrives as the four characters
  // \040. Neither \e nor \9 begins an octal escape of three digits, so both stay as written. The
  // last line has too few fields and yields no entry.
  const auto mounts = parseMounts(
      "/dev/sda1 /a\\040b\\011c\\012d\\134e ext4 rw 0 0\n"
      "/dev/sda2 /not\\escape\\9 ext4 rw 0 0\n"
      "short line\n");
  ASSERT_EQ(mounts.size(), 2u);
  EXPECT_EQ(mounts[0].mountpoint, "/a b\tc\nd\\e");
  EXPECT_EQ(mounts[1].mountpoint, "/not\\escape\\9");
}

TEST(MountFstypeTest, LongestContainingMountWins) {
  const std::vector<Partition> mounts = {
      {"/dev/sda1", "/", "ext4"},
      {"/dev/sda2", "/home", "xfs"},
      {"/dev/sdc1", "/home", "btrfs"},  // mounted over the previous one
      {"/dev/sdb1", "/home/ana/data", "vfat"},
  };
  struct Case {
    std::string path, want;
  };
  // /homework shares its first letters with /home but does not lie below it, so it falls back to
  // the root mount. A relative path lies under no mount point, not even "/".
  const Case cases[] = {
      {"/", "ext4"},         {"/home", "btrfs"},         {"/home/ana", "btrfs"},
      {"/homework", "ext4"}, {"/home/ana/data", "vfat"}, {"/home/ana/data/x", "vfat"},
      {"relative/path", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(mountFstype(mounts, c.path), c.want);
  }
}

}  // namespace
}  // namespace kavrilo::platform
