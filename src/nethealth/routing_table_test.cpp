/*
 * Checks the conversion of kernel routes, the parsing of netstat text and the call of the tool
 * itself, the last against a fake command runner. Results are first reduced to Row values by
 * rowsOf, so that whole tables can be compared with one EXPECT_EQ and printed readably when they
 * differ.
 */
#include "nethealth/routing_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nethealth/fake_command_runner.h"

namespace kavrilo::nethealth {
namespace {

// The compared part of a RouteEntry. Metric is left out because rowsOf checks it on the way.
struct Row {
  std::string destination, gateway, interface;
};

std::vector<Row> rowsOf(const std::vector<RouteEntry>& entries) {
  std::vector<Row> rows;
  for (const RouteEntry& e : entries) {
    // Checked here so that each table passed through rowsOf is covered without repeating the zero
    // in the expected rows.
    EXPECT_EQ(e.Metric, 0);
    rows.push_back({e.Destination, e.Gateway, e.Interface});
  }
  return rows;
}

bool operator==(const Row& a, const Row& b) {
  return a.destination == b.destination && a.gateway == b.gateway && a.interface == b.interface;
}

// GoogleTest finds this by argument-dependent lookup; without it a mismatch would be shown as raw
// bytes.
void PrintTo(const Row& r, std::ostream* os) {
  *os << r.destination << " " << r.gateway << " " << r.interface;
}

TEST(ParseRoutingTableTest, BothLayouts) {
  struct Case {
    std::string name;
    std::string output;
    std::vector<Row> want;
    std::string wantError;
  };
  // A single word of 150 bytes: too few fields for a row, and long enough to be cut to 100 bytes
  // plus "...".
  const std::string longUnknown(150, 'x');
  const Case cases[] = {
      {"macOS",
       "Routing tables\n"
       "\n"
       "Internet:\n"
       "Destination        Gateway            Flags           Netif Expire\n"
       "default            192.168.0.1        UGScg             en0       \n"
       "127                127.0.0.1          UCS               lo0       \n"
       "192.168.0.1/32     link#6             UCS               en0      !\n"
       "192.168.0.10       aa:bb:cc:0:11:22   UHLWIi            en0   1187\n",
       {{"Default (0.0.0.0)", "192.168.0.1", "en0"},
        {"127", "127.0.0.1", "lo0"},
        {"192.168.0.1/32", "link#6", "!"},
        {"192.168.0.10", "aa:bb:cc:0:11:22", "1187"}},
       ""},
      {"Linux",
       "Kernel IP routing table\n"
       "Destination     Gateway         Genmask         Flags   MSS Window  irtt Iface\n"
       "0.0.0.0         192.0.2.1       0.0.0.0         UG        0 0          0 eth0\n"
       "10.0.0.0        10.8.0.1        255.0.0.0       UG        0 0          0 tun0\n"
       "192.0.2.0       0.0.0.0         255.255.255.0   U         0 0          0 eth0\n",
       {{"0.0.0.0", "192.0.2.1", "eth0"},
        {"10.0.0.0", "10.8.0.1", "tun0"},
        {"192.0.2.0", "0.0.0.0", "eth0"}},
       ""},
      {"empty", "", {}, ""},
      {"unknown output is quoted",
       "usage:\tnetstat -rn\n",
       {},
       R"([Routing Parser macOS] ERRO: Falha ao parsear tabela (formato desconhecido?). Output: "usage:\tnetstat -rn\n")"},
      {"long unknown output is cut to 100 bytes",
       longUnknown,
       {},
       "[Routing Parser macOS] ERRO: Falha ao parsear tabela (formato desconhecido?). Output: \"" +
           std::string(100, 'x') + "...\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [entries, err] = parseRoutingTable(c.output);
    // On success the wanted message is empty, so this line also proves that no error was set.
    EXPECT_EQ(err.message(), c.wantError);
    EXPECT_EQ(rowsOf(entries), c.want);
  }
}

TEST(RouteEntriesTest, KernelRoutesBecomeRows) {
  const std::vector<platform::KernelRoute> routes = {
      {"0.0.0.0", 0, "192.168.0.1", "wlan0"},
      {"10.8.0.0", 16, "0.0.0.0", "tun0"},
      {"10.8.10.10", 32, "10.8.0.1", "tun0"},
      {"0.0.0.0", 1, "10.8.0.1", "tun0"},
  };
  EXPECT_EQ(rowsOf(routeEntries(routes)), (std::vector<Row>{
                                              {"Default (0.0.0.0)", "192.168.0.1", "wlan0"},
                                              {"10.8.0.0/16", "0.0.0.0", "tun0"},
                                              {"10.8.10.10/32", "10.8.0.1", "tun0"},
                                              {"0.0.0.0/1", "10.8.0.1", "tun0"},
                                          }));
}

TEST(GetRoutingTableTest, RunsNetstatForTheNumericIPv4Table) {
  FakeCommandRunner runner;
  // The reply matches whatever the arguments are; the real ones are checked below from the
  // recorded call.
  runner.SetReply("netstat", "*",
                  {.stdoutText = "Kernel IP routing table\n"
                                 "Destination Gateway Genmask Flags MSS Window irtt Iface\n"
                                 "0.0.0.0 192.0.2.1 0.0.0.0 UG 0 0 0 eth0\n"});
  const auto [entries, err] = getRoutingTable(runner);
  EXPECT_FALSE(err);
  EXPECT_EQ(rowsOf(entries), (std::vector<Row>{{"0.0.0.0", "192.0.2.1", "eth0"}}));
  const auto calls = runner.calls();
  // Looking up the tool's path is not recorded as a call, so one run gives one entry.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].args, (std::vector<std::string>{"-rn"}));
  EXPECT_EQ(calls[0].capture, platform::OutputCapture::kStdoutOnly);
}

// Both ways getRoutingTable can fail before parsing. The second case prints a lone title, which
// would be a parse error by itself; the wanted text shows that the failed run is reported instead.
TEST(GetRoutingTableTest, Failures) {
  struct Case {
    std::string name;
    bool missing;
    FakeCommandRunner::Reply reply;
    std::string wantError;
  };
  const Case cases[] = {
      {"not installed", true, {}, "ferramenta 'netstat' não encontrada"},
      {"fails even with output",
       false,
       {.stdoutText = "Kernel IP routing table\n", .error = "exit status 1"},
       "falha ao executar netstat: exit status 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeCommandRunner runner;
    if (c.missing) runner.SetMissing("netstat");
    // Set in both cases, but not reached when the tool is missing, since the path lookup fails
    // first.
    runner.SetReply("netstat", "*", c.reply);
    const auto [entries, err] = getRoutingTable(runner);
    EXPECT_EQ(err.message(), c.wantError);
    EXPECT_TRUE(entries.empty());
  }
}

}  // namespace
}  // namespace kavrilo::nethealth
