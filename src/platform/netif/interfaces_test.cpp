/*
 * Checks the address formatters against fixed bytes, and the live interface listing against
 * loopback, whose name, flags and IPv4 address are predictable on Linux.
 */
#include "platform/netif/interfaces.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kavrilo::platform {
namespace {

TEST(InterfaceTextTest, HardwareAndPrefixForms) {
  EXPECT_EQ(HardwareAddressText({0xaa, 0xbb, 0xcc, 0x00, 0x11, 0x22}), "aa:bb:cc:00:11:22");
  EXPECT_EQ(HardwareAddressText({}), "");

  struct Case {
    std::string name;
    InterfaceAddress address;
    std::string want;
  };
  // The last case pairs AF_INET6 with four bytes, so PrefixText must return an empty text instead
  // of reading 16.
  const Case cases[] = {
      {"IPv4", {AF_INET, {192, 168, 0, 10}, 24}, "192.168.0.10/24"},
      {"IPv6 link-local compressed",
       {AF_INET6, {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0xa8, 0xbb, 0xcc, 0xff, 0xfe, 0, 0x11, 0x22}, 64},
       "fe80::a8bb:ccff:fe00:1122/64"},
      {"host route", {AF_INET, {10, 1, 1, 2}, 32}, "10.1.1.2/32"},
      {"bytes of the wrong size", {AF_INET6, {10, 1, 1, 2}, 8}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PrefixText(c.address), c.want);
  }
}

// Reading the machine's own interface list sends nothing anywhere.
TEST(ListInterfacesTest, ListsLoopbackWithItsFlagsAndAddress) {
  const auto [list, err] = ListInterfaces();
  ASSERT_FALSE(err) << err.message();
  const auto lo =
      std::find_if(list.begin(), list.end(), [](const Interface& i) { return i.name == "lo"; });
  // A fatal check, because the lines below dereference the iterator.
  ASSERT_NE(lo, list.end());
  EXPECT_TRUE(lo->up);
  EXPECT_TRUE(lo->loopback);
  EXPECT_TRUE(lo->hardwareAddress.empty());
  std::vector<std::string> prefixes;
  for (const InterfaceAddress& a : lo->addresses) prefixes.push_back(PrefixText(a));
  EXPECT_NE(std::find(prefixes.begin(), prefixes.end(), "127.0.0.1/8"), prefixes.end());
}

}  // namespace
}  // namespace kavrilo::platform
