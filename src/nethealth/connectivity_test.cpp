#include "nethealth/connectivity.h"

#include <gtest/gtest.h>

#include <string>

#include "nethealth/fake_command_runner.h"

namespace kavrilo::nethealth {
namespace {

// The state network counts as reachable from what ping prints under a
// Portuguese locale too, in each of the catalogue's wordings.
TEST(CheckInternalConnectivityTest, PortugueseOutputIsRead) {
  struct Case {
    std::string name;
    std::string output;
    bool want;
  };
  const Case cases[] = {
      {"loss left in English",
       "--- 10.1.1.1 estatísticas de ping ---\n"
       "5 pacotes transmitidos, 5 recebidos, 0% packet loss, time 4074ms\n"
       "rtt min/avg/max/mdev = 0.215/0.276/0.341/0.045 ms\n",
       true},
      {"full catalogue, some loss",
       "5 pacotes transmitidos, 4 recebidos, 20% perda de pacote, tempo 4005ms\n", true},
      {"host unreachable",
       "De 10.1.1.254 icmp_seq=1 Host de destino inalcançável\n"
       "5 pacotes transmitidos, 0 recebidos, +3 erros, 100% packet loss, time 4005ms\n",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeCommandRunner runner;
    runner.SetReply("ping", "10.1.1.1", {.stdoutText = c.output});
    EXPECT_EQ(checkInternalConnectivity(runner, probePing(), {"10.1.1.1"}, 5), c.want);
  }
}

}  // namespace
}  // namespace kavrilo::nethealth
