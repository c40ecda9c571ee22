/*
 * Hands getInterfaces an invented list through the lister callback, so the results do not depend
 * on the machine. One test covers the filter and the text forms, the other a lister that fails.
 */
#include "nethealth/interfaces.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <string>
#include <vector>

namespace kavrilo::nethealth {
namespace {

TEST(GetInterfacesTest, KeepsUpNonLoopbackInterfacesWithTheirAddresses) {
  // The three zero groups after fe80 must shrink to "::" in the expected text.
  const std::vector<uint8_t> linkLocal = {0xfe, 0x80, 0,    0,    0,    0, 0,    0,
                                          0xa8, 0xbb, 0xcc, 0xff, 0xfe, 0, 0x11, 0x22};
  // lo0 is up and fails only on loopback, en1 fails only on being down, and utun0 shows that
  // lacking both hardware address and addresses is no reason to be dropped.
  const std::vector<platform::Interface> system = {
      {.name = "lo0", .up = true, .loopback = true, .addresses = {{AF_INET, {127, 0, 0, 1}, 8}}},
      {.name = "en0",
       .up = true,
       .hardwareAddress = {0xaa, 0xbb, 0xcc, 0x00, 0x11, 0x22},
       .addresses = {{AF_INET, {192, 168, 0, 10}, 24}, {AF_INET6, linkLocal, 64}}},
      {.name = "en1", .up = false, .hardwareAddress = {0xaa, 0xbb, 0xcc, 0x00, 0x11, 0x23}},
      {.name = "utun0", .up = true},
  };
  const auto [got, err] = getInterfaces([&] {
    return base::Outcome<std::vector<platform::Interface>>{system, {}};
  });
  ASSERT_FALSE(err);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].Name, "en0");
  EXPECT_EQ(got[0].MAC, "aa:bb:cc:00:11:22");
  EXPECT_EQ(got[0].IPAddresses,
            (std::vector<std::string>{"192.168.0.10/24", "fe80::a8bb:ccff:fe00:1122/64"}));
  EXPECT_TRUE(got[0].IsUp);
  EXPECT_EQ(got[1].Name, "utun0");
  EXPECT_EQ(got[1].MAC, "");
  EXPECT_EQ(got[1].IPAddresses, std::vector<std::string>{});
  EXPECT_TRUE(got[1].IsUp);
}

TEST(GetInterfacesTest, ListFailureIsWrapped) {
  const auto [got, err] = getInterfaces([] {
    return base::Outcome<std::vector<platform::Interface>>{{}, base::Error("getifaddrs: boom")};
  });
  // The cause stays at the end of the wrapped message.
  EXPECT_EQ(err.message(), "falha ao listar interfaces: getifaddrs: boom");
  EXPECT_TRUE(got.empty());
}

}  // namespace
}  // namespace kavrilo::nethealth
