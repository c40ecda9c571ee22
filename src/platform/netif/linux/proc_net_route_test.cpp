#include "platform/netif/linux/proc_net_route.h"

#include <gtest/gtest.h>

#include <string>

namespace kavrilo::platform {
namespace {

constexpr const char* kHeader =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

TEST(ParseDefaultGatewayTest, PicksTheDefaultRouteThroughAGateway) {
  struct Case {
    std::string name;
    std::string routes;  // after the header
    std::string want, wantError;
  };
  const Case cases[] = {
      {"one default route",
       "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
       "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n",
       "192.0.2.1", ""},
      {"lowest metric wins",
       "wlan0\t00000000\t0100A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
       "eth0\t00000000\t0101010A\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
       "tun0\t00000000\t0201010A\t0003\t0\t0\t100\t00000000\t0\t0\t0\n",
       "10.1.1.1", ""},
      {"default route without a gateway (point-to-point)",
       "ppp0\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n", "",
       "nenhuma rota padrão encontrada"},
      {"default route that is down", "eth0\t00000000\t010200C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n",
       "", "nenhuma rota padrão encontrada"},
      {"half default (0.0.0.0/1)", "tun0\t00000000\t0100080A\t0003\t0\t0\t0\t00000080\t0\t0\t0\n",
       "", "nenhuma rota padrão encontrada"},
      {"header only", "", "", "nenhuma rota padrão encontrada"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [gateway, err] = parseDefaultGateway(kHeader + c.routes);
    EXPECT_EQ(gateway, c.want);
    EXPECT_EQ(err.message(), c.wantError);
  }
}

}  // namespace
}  // namespace kavrilo::platform
