/*
 * Feeds sample route tables to the two parsers and compares gateways, routes and error texts, then
 * checks how a missing file is reported. The samples hold addresses as a little-endian machine
 * prints them, so 010200C0 stands for 192.0.2.1.
 */
#include "platform/netif/linux/proc_net_route.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kavrilo::platform {
namespace {

// The header has enough fields to pass as a row, but it is dropped because "Destination" is not a
// hex number: the conversion stops at the "s" after "De".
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
    // The joined text is a temporary that lives until the call returns, which suffices because the
    // result owns its string.
    const auto [gateway, err] = parseDefaultGateway(kHeader + c.routes);
    // A failure leaves the gateway empty, so both values are checked in every case.
    EXPECT_EQ(gateway, c.want);
    EXPECT_EQ(err.message(), c.wantError);
  }
}

TEST(ParseKernelRoutesTest, EveryRowInOrder) {
  struct Case {
    std::string name;
    std::string text;
    std::vector<std::string> want;  // "destination/prefix gateway interface"
  };
  // In the malformed case the first row has a G among its hex digits, the second has two fields,
  // and the third is one name followed by tabs, so one field. The last row is separated by spaces
  // instead of tabs and must still be read.
  const Case cases[] = {
      {"desktop with a VPN",
       std::string(kHeader) + "wlan0\t00000000\t0100A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
                              "tun0\t0000080A\t00000000\t0001\t0\t0\t0\t0000FFFF\t0\t0\t0\n"
                              "tun0\t0A0A080A\t0100080A\t0007\t0\t0\t0\tFFFFFFFF\t0\t0\t0\n"
                              "wlan0\t0000A8C0\t00000000\t0001\t0\t0\t600\t00FFFFFF\t0\t0\t0\n",
       {"0.0.0.0/0 192.168.0.1 wlan0", "10.8.0.0/16 0.0.0.0 tun0", "10.8.10.10/32 10.8.0.1 tun0",
        "192.168.0.0/24 0.0.0.0 wlan0"}},
      {"header only", kHeader, {}},
      {"empty", "", {}},
      {"malformed rows are skipped",
       std::string(kHeader) + "eth0\t0000000G\t00000000\t0001\t0\t0\t0\t00000000\n" +
           "eth0\t00000000\n" + "eth0\t\t\t\t\t\t\t\n" +
           "eth0 0002000A 00000000 0001 0 0 0 00FFFFFF\n",
       {"10.0.2.0/24 0.0.0.0 eth0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> got;
    for (const KernelRoute& r : parseKernelRoutes(c.text)) {
      // Joining the fields into one line lets a failure print whole routes.
      got.push_back(r.destination + "/" + std::to_string(r.prefixLength) + " " + r.gateway + " " +
                    r.interface);
    }
    EXPECT_EQ(got, c.want);
  }
}

// The message must carry the path and the system's reason with a lower-case first letter.
TEST(ReadProcNetRouteTest, MissingFileIsNamed) {
  const auto [text, err] = readProcNetRoute("/nonexistent/route");
  EXPECT_EQ(err.message(), "open /nonexistent/route: no such file or directory");
}

}  // namespace
}  // namespace kavrilo::platform
