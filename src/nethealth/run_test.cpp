/*
 * Drives the whole step through Run with a fake command runner, fake lookups and a resolver file
 * in a temporary directory. The fixture supplies replies that succeed, and each test changes some
 * of them before it builds the Facilities and starts the run. Checks then read three things: the
 * returned record, the commands the runner noted, and the captured log or progress texts. Results
 * of the concurrent phase are compared without regard to order, because its tasks finish in no
 * fixed order.
 */
#include "nethealth/run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/gofmt.h"
#include "nethealth/fake_command_runner.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace kavrilo::nethealth {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using ::testing::UnorderedElementsAreArray;

// Kept out of the ping targets of the tests, so a ping to this address can only be the gateway
// ping.
constexpr const char* kGateway = "192.0.2.1";
constexpr const char* kPreTestFailed =
    "INFO (nethealth): Pré-teste de conectividade Rede Estadual falhou (100% de perda). Ignorando "
    "testes para Rede Estadual.";

// Every address below is a documentation or private one handed to fakes; the
// run under test never reaches the network.
config::NetworkHealthConfig testConfig() {
  // The two ping counts differ on purpose: pinged("2") finds the pre-test calls and pinged("3")
  // those of the main run. Two of the four ping targets and one of the two traceroute targets
  // start with "10.", so the verdict changes both lists.
  return {
      .PingTargets = {"10.0.0.1", "10.0.0.2", "203.0.113.10", "198.51.100.20"},
      .TracerouteTargets = {"10.0.0.2", "203.0.113.10"},
      .PublicDNSServers = {"192.0.2.53", "192.0.2.54"},
      .InternalDNSServers = {"10.0.0.53", "10.0.0.54"},
      .PublicDomains = {"pub1.test", "pub2.test"},
      .InternalDomains = {"int.test"},
      .PingCount = 3,
      .PreTestPingCount = 2,
  };
}

// `sent` must not be zero, as it divides. For 3 sent and 0 received the loss is (3 - 0) * 100 / 3
// = 100, and the rtt line is left out because there are no times to show.
std::string pingSummary(int sent, int received) {
  std::string text =
      base::gofmt::sprintf("%d packets transmitted, %d received, %d%% packet loss, time 800ms\n",
                           sent, received, (sent - received) * 100 / sent);
  if (received > 0) text += "rtt min/avg/max/mdev = 1.000/2.000/3.000/0.500 ms\n";
  return text;
}

class RunTest : public ::testing::Test {
 protected:
  RunTest() { ResetRunner(); }

  // A fresh runner where every command succeeds.
  void ResetRunner() {
    runner_ = std::make_shared<FakeCommandRunner>();
    // The "*" reply serves targets without a reply of their own. Its text says 3 packets whatever
    // count was asked for.
    runner_->SetReply("ping", "*", {.stdoutText = pingSummary(3, 3)});
    runner_->SetReply("traceroute", "*", {.stdoutText = " 1  192.0.2.1  0.500 ms  0.400 ms\n"});
  }

  // The state targets answer, or lose every packet.
  void StateNetworkAnswers(bool answers) {
    // Replies are set on the current runner, so this must come after ResetRunner(), which would
    // drop them. The same reply serves a target in the pre-test and in the main run.
    for (const char* target : {"10.0.0.1", "10.0.0.2"}) {
      runner_->SetReply("ping", target,
                        answers ? FakeCommandRunner::Reply{.stdoutText = pingSummary(3, 3)}
                                : FakeCommandRunner::Reply{.stdoutText = pingSummary(3, 0),
                                                           .error = "exit status 1"});
    }
  }

  Facilities facilities(const std::vector<std::string>& systemServers) {
    std::string resolvConf;
    for (const std::string& server : systemServers) resolvConf += "nameserver " + server + "\n";
    // The runner, interfaces_ and gateway_ are copied here, so a test must change them before this
    // call. routesReadable_ and onLookup_ are read through `this` during the run, so later changes
    // to them still count.
    return Facilities{
        .commands = runner_,
        .listInterfaces = interfaces_,
        .defaultGateway = gateway_,
        .routingTableReadable = [this] { return routesReadable_; },
        .routingTable =
            [] {
              return base::Outcome<std::vector<RouteEntry>>{
                  {{.Destination = "Default (0.0.0.0)", .Gateway = kGateway, .Interface = "eth0"}},
                  {}};
            },
        .resolverFile = dir_.WriteFile("resolv.conf", resolvConf).string(),
        .lookupHost =
            [this](const std::string&, const std::string&) {
              // Runs on the thread of a lookup task, possibly several at once, so the hook has to
              // be thread-safe.
              if (onLookup_) onLookup_();
              return platform::LookupResult{{"192.0.2.10"}, {}, 1ms};
            },
        .probePing = probePing,
        .probeTraceroute = probeTraceroute,
    };
  }

  // Targets of the ping calls made with count `count`.
  std::vector<std::string> pinged(const std::string& count) const {
    std::vector<std::string> targets;
    for (const auto& call : runner_->calls()) {
      // The arguments follow the form "-c <count> -i 0.4 <target>" without the program name:
      // args[1] is the count and the last one the target.
      if (call.name == "ping" && call.args[1] == count) targets.push_back(call.args.back());
    }
    return targets;
  }

  // Keeps the order of the calls. Traceroutes run one after the other, so tests may compare this
  // list exactly.
  std::vector<std::string> traced() const {
    std::vector<std::string> targets;
    for (const auto& call : runner_->calls()) {
      if (call.name == "traceroute") targets.push_back(call.args.back());
    }
    return targets;
  }

  std::shared_ptr<FakeCommandRunner> runner_;
  InterfaceLister interfaces_ = [] {
    return base::Outcome<std::vector<platform::Interface>>{
        {{.name = "eth0",
          .up = true,
          .hardwareAddress = {0xaa, 0xbb, 0xcc, 0, 0x11, 0x22},
          .addresses = {{AF_INET, {192, 0, 2, 100}, 24}}}},
        {}};
  };
  std::function<base::Outcome<std::string>()> gateway_ = [] {
    return base::Outcome<std::string>{kGateway, {}};
  };
  bool routesReadable_ = true;
  std::function<void()> onLookup_;
  testing::TempDir dir_;
};

std::vector<std::string> targetsOf(const json::List<PingResult>& pings) {
  std::vector<std::string> targets;
  // value() insists that the list is present, so a record without one makes the test fail instead
  // of passing as empty.
  for (const PingResult& p : pings.value()) targets.push_back(p.Target);
  return targets;
}

std::vector<std::string> keysOf(const json::Map<json::List<TraceHop>>& traces) {
  std::vector<std::string> keys;
  for (const auto& [target, hops] : traces.value()) keys.push_back(target);
  return keys;
}

std::vector<std::string> lookupsOf(const json::List<DNSQueryResult>& queries) {
  std::vector<std::string> pairs;
  for (const DNSQueryResult& q : queries.value()) pairs.push_back(q.Domain + "@" + q.Server);
  return pairs;
}

// Gives each domain at each server: one server and the three domains of the configuration make 3
// entries.
std::vector<std::string> times(const std::vector<std::string>& servers,
                               const std::vector<std::string>& domains) {
  std::vector<std::string> pairs;
  for (const auto& s : servers) {
    for (const auto& d : domains) pairs.push_back(d + "@" + s);
  }
  return pairs;
}

// Repeated entries are kept, so a lookup made twice would not match an expected list that names it
// once.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(RunTest, VerdictDecidesWhichStateTestsRun) {
  const std::vector<std::string> publicLookups =
      times({"192.0.2.53", "192.0.2.54"}, {"pub1.test", "pub2.test"});
  const std::vector<std::string> allDomains = {"pub1.test", "pub2.test", "int.test"};
  struct Case {
    std::string name;
    bool stateAnswers;
    std::vector<std::string> systemServers;
    // Only wantTraced is compared in order; the other two are checked as unordered lists.
    std::vector<std::string> wantPinged, wantTraced, wantLookups;
  };
  const Case cases[] = {
      {"unreachable, system uses a public server",
       false,
       {"192.0.2.53"},
       {"203.0.113.10", "198.51.100.20"},
       {"203.0.113.10"},
       publicLookups},
      {"unreachable, system uses an internal server",
       false,
       {"10.0.0.54"},
       {"203.0.113.10", "198.51.100.20"},
       {"203.0.113.10"},
       publicLookups + times({"10.0.0.54"}, allDomains)},
      {"reachable, system uses an internal server",
       true,
       {"10.0.0.54"},
       {"10.0.0.1", "10.0.0.2", "203.0.113.10", "198.51.100.20"},
       {"10.0.0.2", "203.0.113.10"},
       publicLookups + times({"10.0.0.53", "10.0.0.54"}, allDomains)},
      {"reachable, system uses a server of its own",
       true,
       {"192.0.2.99", "192.0.2.54"},
       {"10.0.0.1", "10.0.0.2", "203.0.113.10", "198.51.100.20"},
       {"10.0.0.2", "203.0.113.10"},
       publicLookups + times({"10.0.0.53", "10.0.0.54", "192.0.2.99"}, allDomains)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Must come before facilities(), which copies the runner pointer. A new runner also starts
    // with no recorded calls, so the previous case does not leak into pinged() and traced().
    ResetRunner();
    StateNetworkAnswers(c.stateAnswers);
    testing::LogCapture logs;
    Facilities told = facilities(c.systemServers);
    // The progress callback is called from the ping threads as well as from this one, and the
    // vector it fills belongs to the test.
    std::mutex toldMu;
    std::vector<std::string> progress;
    told.onProgress = [&](const std::string& what) {
      std::lock_guard lock(toldMu);
      progress.push_back(what);
    };
    const RunOutcome out = nethealth::Run(testConfig(), told);

    EXPECT_FALSE(out.error) << out.error.message();
    EXPECT_EQ(out.estadualReachable, c.stateAnswers);
    // What the user is shown while it runs: the phases, then the targets as
    // their pings end, then each traceroute as it starts.
    const std::string pings = std::to_string(c.wantPinged.size());
    const std::string traces = std::to_string(c.wantTraced.size());
    // An assertion that stops the test, since the next lines index the first three entries.
    ASSERT_GE(progress.size(), 3u);
    EXPECT_EQ(progress[0], "pré-teste da Rede Estadual");
    EXPECT_EQ(progress[1], "gateway");
    EXPECT_EQ(progress[2], "alvo 0/" + pings);
    EXPECT_THAT(progress, Contains("alvo " + pings + "/" + pings));
    // Traceroutes are the last phase and report when they start, so the final text carries the
    // full count, such as "traceroute 1/1" when the state target is left out.
    EXPECT_EQ(progress.back(), "traceroute " + traces + "/" + traces);
    EXPECT_FALSE(out.health.EstadualDivergency);
    // The log line appears exactly when the verdict is negative.
    EXPECT_EQ(logs.contains(kPreTestFailed), !c.stateAnswers);
    // The pre-test pings the state targets only, with its own count.
    EXPECT_THAT(pinged("2"), UnorderedElementsAre("10.0.0.1", "10.0.0.2"));
    // The gateway is pinged with the main count too, so it joins the expected targets here, though
    // it has no place in TargetPings.
    EXPECT_THAT(pinged("3"),
                UnorderedElementsAreArray(c.wantPinged + std::vector<std::string>{kGateway}));
    EXPECT_THAT(targetsOf(out.health.TargetPings), UnorderedElementsAreArray(c.wantPinged));
    EXPECT_EQ(traced(), c.wantTraced);
    EXPECT_EQ(keysOf(out.health.Traceroutes), c.wantTraced);
    EXPECT_THAT(lookupsOf(out.health.DNSQueries), UnorderedElementsAreArray(c.wantLookups));
  }
}

TEST_F(RunTest, WithoutStateTargetsThePreTestPingsNothing) {
  config::NetworkHealthConfig config = testConfig();
  // No target starts with "10.", which leaves the pre-test an empty list. The verdict is then
  // negative, with the same log line as for lost packets.
  config.PingTargets = {"203.0.113.10"};
  config.TracerouteTargets = {"203.0.113.10"};
  testing::LogCapture logs;
  const RunOutcome out = nethealth::Run(config, facilities({"192.0.2.53"}));

  EXPECT_FALSE(out.estadualReachable);
  EXPECT_TRUE(logs.contains(kPreTestFailed));
  EXPECT_THAT(pinged("2"), IsEmpty());
  EXPECT_THAT(targetsOf(out.health.TargetPings), ElementsAre("203.0.113.10"));
}

TEST_F(RunTest, FailuresAreJoinedInOrderAndFailedPingsGetFallbackRecords) {
  // Set before facilities() is called below, because that call copies both functions.
  interfaces_ = [] {
    return base::Outcome<std::vector<platform::Interface>>{{}, base::Error("getifaddrs: boom")};
  };
  gateway_ = [] {
    return base::Outcome<std::string>{{}, base::Error("nenhuma rota padrão encontrada")};
  };
  // Removes the state targets from the main run. Lost packets in the pre-test add nothing to the
  // joined error checked below.
  StateNetworkAnswers(false);
  // The only ping of the concurrent phase that fails. With two, their errors would be joined in
  // the order they finished and the exact text below could vary.
  runner_->SetReply(
      "ping", "198.51.100.20",
      {.stderrText = "ping: sendmsg: Network is unreachable", .error = "exit status 2"});
  runner_->SetReply("traceroute", "203.0.113.10", {.stdoutText = ""});
  testing::LogCapture logs;
  const RunOutcome out = nethealth::Run(testConfig(), facilities({"192.0.2.53"}));

  // The order follows the phases: interfaces, then gateway, then target pings. The ping error
  // carries the command's standard error after the dash.
  EXPECT_EQ(out.error.message(),
            "falha ao listar interfaces: getifaddrs: boom; "
            "falha ao descobrir o gateway padrão: nenhuma rota padrão encontrada; "
            "falha ao executar comando ping: exit status 2 - ping: sendmsg: Network is "
            "unreachable");
  EXPECT_TRUE(
      logs.contains("WARN: nethealth falhou ao listar interfaces: falha ao listar "
                    "interfaces: getifaddrs: boom"));
  EXPECT_TRUE(
      logs.contains("nethealth: falha no teste de gateway: falha ao descobrir o gateway "
                    "padrão: nenhuma rota padrão encontrada"));
  EXPECT_TRUE(
      logs.contains("nethealth: falha no ping para 198.51.100.20: falha ao executar "
                    "comando ping: exit status 2"));
  EXPECT_FALSE(out.health.InterfaceInfo.has_value());
  // The gateway was not found, so there was nothing to ping: the record keeps an empty target and
  // no gateway call shows up under count 3.
  EXPECT_EQ(out.health.GatewayPing.Target, "");
  EXPECT_THAT(pinged("3"), UnorderedElementsAre("203.0.113.10", "198.51.100.20"));

  const auto& pings = out.health.TargetPings.value();
  // Searched by target, as the position in the list depends on which ping ended first.
  const auto failed = std::find_if(pings.begin(), pings.end(),
                                   [](const PingResult& p) { return p.Target == "198.51.100.20"; });
  ASSERT_NE(failed, pings.end());
  // This 3 is the configured count, put in the fallback record; the failed command printed no
  // summary to take it from.
  EXPECT_EQ(failed->PacketsSent, 3);
  EXPECT_EQ(failed->PacketsRecv, 0);
  EXPECT_EQ(failed->PacketLossPercent, 100);
  EXPECT_EQ(failed->AvgLatency, base::Duration::zero());
  EXPECT_EQ(failed->Jitter, base::Duration::zero());

  // A traceroute that ends normally but prints nothing leaves no key and no error.
  EXPECT_THAT(traced(), ElementsAre("203.0.113.10"));
  ASSERT_TRUE(out.health.Traceroutes.has_value());
  // The map is present but empty, which differs from a record without a map.
  EXPECT_THAT(*out.health.Traceroutes, IsEmpty());
}

TEST_F(RunTest, LocalFactsAndCommandLines) {
  config::NetworkHealthConfig config = testConfig();
  // Zero in both counts selects the defaults, seen below as 100 in the command line and in the
  // main pings, and as 5 in the pre-test.
  config.PingCount = 0;
  config.PreTestPingCount = 0;
  config.TracerouteTargets.clear();
  StateNetworkAnswers(true);
  const RunOutcome out = nethealth::Run(config, facilities({"192.0.2.53", "10.0.0.53"}));

  EXPECT_FALSE(out.error) << out.error.message();
  const NetworkHealth& h = out.health;
  // The shown line carries the count of the main run, not that of the pre-test, and no target.
  EXPECT_EQ(h.PingCmd, "ping -c 100 -i 0.4");
  EXPECT_EQ(h.TracerouteCmd, "traceroute -w 1 -q 3 -n -m 20");
  EXPECT_THAT(pinged("5"), UnorderedElementsAre("10.0.0.1", "10.0.0.2"));
  EXPECT_THAT(pinged("100"), UnorderedElementsAre(kGateway, "10.0.0.1", "10.0.0.2", "203.0.113.10",
                                                  "198.51.100.20"));
  EXPECT_EQ(h.GatewayPing.Target, kGateway);
  EXPECT_EQ(h.GatewayPing.PacketsSent, 3);  // as the fake printed it
  EXPECT_EQ(h.TracerouteMode, "skipped");
  EXPECT_THAT(traced(), IsEmpty());
  EXPECT_THAT(*h.Traceroutes, IsEmpty());

  ASSERT_TRUE(h.InterfaceInfo.has_value());
  ASSERT_EQ(h.InterfaceInfo->size(), 1u);
  EXPECT_EQ(h.InterfaceInfo->at(0).MAC, "aa:bb:cc:00:11:22");
  // The servers keep the order of the resolver file.
  EXPECT_EQ(h.SystemDNS.Servers, (std::vector<std::string>{"192.0.2.53", "10.0.0.53"}));
  ASSERT_TRUE(h.RoutingTable.has_value());
  ASSERT_EQ(h.RoutingTable->size(), 1u);
  EXPECT_EQ(h.RoutingTable->at(0).Gateway, kGateway);
}

TEST_F(RunTest, UnreadableRoutingTableIsOnlyLogged) {
  routesReadable_ = false;
  testing::LogCapture logs;
  const RunOutcome out = nethealth::Run(testConfig(), facilities({"192.0.2.53"}));

  // Unlike a table that fails to load, one that cannot be read adds nothing to the error and
  // leaves the field absent.
  EXPECT_FALSE(out.error) << out.error.message();
  EXPECT_TRUE(
      logs.contains("INFO (nethealth): Ferramenta de roteamento não disponível. Ignorando."));
  EXPECT_FALSE(out.health.RoutingTable.has_value());
}

TEST_F(RunTest, UnreadableResolverFileLeavesNoSystemLookups) {
  StateNetworkAnswers(false);
  Facilities f = facilities({});
  // Nothing writes a file of this name in the temporary directory, so opening it fails. The run
  // must go on and treat the system's servers as none.
  f.resolverFile = (dir_.path() / "missing").string();
  testing::LogCapture logs;
  const RunOutcome out = nethealth::Run(testConfig(), f);

  EXPECT_EQ(out.error.message(), "falha ao abrir " + f.resolverFile + ": open " + f.resolverFile +
                                     ": no such file or directory");
  EXPECT_TRUE(logs.contains("WARN: nethealth falhou ao detectar DNS do sistema: "));
  EXPECT_FALSE(out.health.SystemDNS.Servers.has_value());
  EXPECT_EQ(out.health.DNSQueries->size(), 4u);  // public domains x public servers only
}

// Waits until `want` tasks have arrived, so a task only gets through when all
// of them run at the same time. Gives up after a while instead of hanging.
class Gate {
 public:
  // `want` must equal the number of tasks that will arrive; with a larger one the first to arrive
  // waits out the full time-out.
  explicit Gate(int want) : want_(want) {}
  void Arrive() {
    std::unique_lock lock(mu_);
    ++arrived_;
    cv_.notify_all();
    if (!together_) return;  // already failed: do not make every task wait again
    // The wait releases the lock so that others can arrive. With 10 wanted, nine tasks wait and
    // the tenth finds 10 >= 10 and wakes them. If the tasks ran in turn, the first would give up
    // after 10 seconds and the rest would return at once.
    if (!cv_.wait_for(lock, 10s, [&] { return arrived_ >= want_; })) together_ = false;
  }
  int arrived() {
    std::lock_guard lock(mu_);
    return arrived_;
  }
  bool together() {
    std::lock_guard lock(mu_);
    return together_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  const int want_;
  int arrived_ = 0;
  bool together_ = true;
};

TEST_F(RunTest, TargetPingsAndLookupsRunAllAtOnceAfterTheGatewayPing) {
  config::NetworkHealthConfig config = testConfig();
  // None of these starts with "10.", so the pre-test makes no call. Such a ping would arrive at
  // the gate early, wait alone and spoil both checks.
  config.PingTargets = {"203.0.113.1", "203.0.113.2", "203.0.113.3",
                        "203.0.113.4", "203.0.113.5", "203.0.113.6"};
  config.TracerouteTargets.clear();
  const int lookups = 2 * 2;  // public domains x public servers
  // Six pings and four lookups make 10. The system server used below is one of the public ones, so
  // it adds no lookup.
  Gate gate(static_cast<int>(config.PingTargets.size()) + lookups);
  // Starts at -1 to tell a gateway ping that did not happen from one that happened with 0 tasks
  // arrived.
  std::atomic<int> arrivedBeforeGateway{-1};
  runner_->SetOnRun([&](const FakeCommandRunner::Call& call) {
    if (call.name != "ping") return;
    if (call.args.back() == kGateway) {
      // The gateway ping only reads the counter. If it waited at the gate it would block the phase
      // that fills it.
      arrivedBeforeGateway = gate.arrived();
    } else {
      gate.Arrive();
    }
  });
  onLookup_ = [&] { gate.Arrive(); };
  testing::LogCapture logs;
  // The hooks refer to locals of this test, which is sound because Run joins its tasks before it
  // returns.
  const RunOutcome out = nethealth::Run(config, facilities({"192.0.2.53"}));

  EXPECT_TRUE(gate.together()) << "the tasks of the concurrent phase did not all run at once";
  EXPECT_EQ(arrivedBeforeGateway, 0) << "the gateway ping must run alone, before the others";
  EXPECT_THAT(targetsOf(out.health.TargetPings), UnorderedElementsAreArray(config.PingTargets));
  EXPECT_EQ(out.health.DNSQueries->size(), static_cast<size_t>(lookups));
}

}  // namespace
}  // namespace kavrilo::nethealth
