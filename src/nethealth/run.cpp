/*
 * Runs the network health step as one pass over a Step object that lives for a single call and
 * holds the record being filled. The pre-test verdict comes first, because it decides whether
 * "10." targets and internal lookups are left out later. The local facts follow, since the lookups
 * and the interception check read the system's DNS servers from the record. The pings and lookups
 * then share that record from their own threads, and the traceroutes start once those threads are
 * joined. Errors of the local facts, pings and traceroutes are joined into one while the pass goes
 * on.
 */
#include "nethealth/run.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/log.h"
#include "nethealth/connectivity.h"
#include "nethealth/dns_servers.h"
#include "nethealth/gateway_ping.h"
#include "nethealth/ping_command.h"
#include "nethealth/traceroute_command.h"

namespace kavrilo::nethealth {

namespace {

constexpr int kDefaultPingCount = 100;
constexpr int kDefaultPreTestPingCount = 5;

bool isStateTarget(const std::string& target) { return target.starts_with("10."); }

bool contains(const std::vector<std::string>& list, const std::string& text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

// One run's shared state: the record, the settled command lines, the error
// joined so far. The concurrent phase appends to the record's lists and to
// pingErrors under `mu` only.
class Step {
 public:
  // The Step keeps references to both arguments and to the command runner, so they must outlive
  // it. A ping count of zero or less falls back to the default.
  Step(const config::NetworkHealthConfig& config, const Facilities& facilities)
      : config_(config),
        facilities_(facilities),
        runner_(*facilities.commands),
        pingCount_(config.PingCount > 0 ? config.PingCount : kDefaultPingCount),
        traceroute_(facilities.probeTraceroute()),
        ping_(facilities.probePing()) {}

  RunOutcome run() {
    NetworkHealth& h = out_.health;
    // The three containers are created empty up front: the tasks append through them without
    // checking, and a run that yields nothing then shows an empty container, not an absent one.
    h.Traceroutes.emplace();
    h.TargetPings.emplace();
    h.DNSQueries.emplace();
    h.TracerouteCmd = traceroute_.shown;
    h.PingCmd = ShownWithCount(ping_, pingCount_);

    tell("pré-teste da Rede Estadual");
    preTest();
    localFacts();
    tell("gateway");
    gatewayPing();
    concurrentPhase();
    traceroutes();
    // A member is not moved implicitly on return. The move leaves out_ spent, so run() is good for
    // one call per Step.
    return std::move(out_);
  }

 private:
  // Takes no lock, so it belongs to the thread that called run(). The ping tasks collect their
  // errors in pingErrors_ instead.
  void fail(const base::Error& err) { out_.error = base::join(out_.error, err); }
  void tell(const std::string& what) const {
    if (facilities_.onProgress) facilities_.onProgress(what);
  }

  void preTest() {
    std::vector<std::string> stateTargets;
    std::copy_if(config_.PingTargets.begin(), config_.PingTargets.end(),
                 std::back_inserter(stateTargets), isStateTarget);
    const int count =
        config_.PreTestPingCount > 0 ? config_.PreTestPingCount : kDefaultPreTestPingCount;
    // The verdict stays fixed from here on, which lets the tasks read reachable_ without the lock.
    // With no "10." target configured the list is empty and the verdict is false.
    reachable_ = checkInternalConnectivity(runner_, ping_, stateTargets, count);
    out_.estadualReachable = reachable_;
    out_.health.EstadualDivergency = false;
    if (!reachable_) {
      base::LogLine(
          "INFO (nethealth): Pré-teste de conectividade Rede Estadual falhou (100% de perda). "
          "Ignorando testes para Rede Estadual.");
    }
  }

  void localFacts() {
    NetworkHealth& h = out_.health;
    if (auto [interfaces, err] = getInterfaces(facilities_.listInterfaces); err) {
      base::Logf("WARN: nethealth falhou ao listar interfaces: %v", err);
      fail(err);
    } else {
      h.InterfaceInfo = std::move(interfaces);
    }

    if (auto [servers, err] = getDNSServers(facilities_.resolverFile); err) {
      base::Logf("WARN: nethealth falhou ao detectar DNS do sistema: %v", err);
      fail(err);
    } else {
      // Written before the tasks start and not changed after, so lookups() and interceptionTask()
      // may read it unlocked. After a failure it stays absent and they use an empty list.
      h.SystemDNS.Servers = std::move(servers);
    }

    // An unreadable table is only logged; a readable one that fails to load also counts as an
    // error of the run.
    if (!facilities_.routingTableReadable()) {
      base::LogLine("INFO (nethealth): Ferramenta de roteamento não disponível. Ignorando.");
    } else if (auto [routes, err] = facilities_.routingTable(); err) {
      base::Logf("nethealth: erro ao obter tabela de roteamento: %v", err);
      fail(err);
    } else {
      h.RoutingTable = std::move(routes);
    }
  }

  void gatewayPing() {
    auto [result, err] = runGatewayPingTest(runner_, ping_, facilities_.defaultGateway, pingCount_);
    out_.health.GatewayPing = std::move(result);
    if (err) {
      base::Logf("nethealth: falha no teste de gateway: %v", err);
      fail(err);
    }
  }

  void pingTask(const std::string& target) {
    // The slow command runs before the lock is taken; holding the lock here would make the pings
    // run one by one.
    auto [result, err] = RunPingTest(runner_, ping_, target, pingCount_);
    if (err) {
      base::Logf("nethealth: falha no ping para %s: %v", target, err);
      // A failed ping still gets a record showing total loss, so each pinged target appears in the
      // list and the progress count can reach its total.
      result = PingResult{.Target = target, .PacketsSent = pingCount_, .PacketLossPercent = 100};
    }
    std::lock_guard lock(mu_);
    if (err) pingErrors_.push_back(err);
    out_.health.TargetPings->push_back(std::move(result));
    // Reported while the lock is still held, so the counts arrive in rising order: "alvo 1/4",
    // then "alvo 2/4". The callback therefore runs on a task's thread.
    tell(base::gofmt::sprintf("alvo %d/%d", out_.health.TargetPings->size(), pingTargets_));
  }

  void interceptionTask() {
    InterceptionCheck check =
        RunInterceptionCheck(facilities_.interception, config_.ConnectivityCheckURL,
                             out_.health.SystemDNS.Servers.value_or(std::vector<std::string>{}));
    std::lock_guard lock(mu_);
    out_.health.Interception = std::move(check);
  }

  void lookupTask(const std::string& domain, const std::string& server) {
    DNSQueryResult result = RunDNSQueryTest(facilities_.lookupHost, domain, server);
    std::lock_guard lock(mu_);
    out_.health.DNSQueries->push_back(std::move(result));
  }

  // Every (domain, server) pair to look up, as the verdict allows.
  std::vector<std::pair<std::string, std::string>> lookups() const {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const std::string& server : config_.PublicDNSServers) {
      for (const std::string& domain : config_.PublicDomains) pairs.emplace_back(domain, server);
    }
    std::vector<std::string> allDomains = config_.PublicDomains;
    allDomains.insert(allDomains.end(), config_.InternalDomains.begin(),
                      config_.InternalDomains.end());
    if (reachable_) {
      for (const std::string& server : config_.InternalDNSServers) {
        for (const std::string& domain : allDomains) pairs.emplace_back(domain, server);
      }
    }
    // The system's own servers, unless already asked above. An internal server
    // that the system uses is asked here even when the state network seemed
    // unreachable: the machine depends on it either way.
    for (const std::string& server :
         out_.health.SystemDNS.Servers.value_or(std::vector<std::string>{})) {
      // A system server that is also a public one is skipped whole, so it is asked for the public
      // domains only. With two public servers, two public domains and one internal domain, an
      // extra system server adds 3 pairs to the 4 public ones.
      if (contains(config_.PublicDNSServers, server)) continue;
      if (reachable_ && contains(config_.InternalDNSServers, server)) continue;
      for (const std::string& domain : allDomains) pairs.emplace_back(domain, server);
    }
    return pairs;
  }

  void concurrentPhase() {
    {
      // Each jthread joins when destroyed, so the closing brace of this block waits for all tasks.
      // What follows can read pingErrors_ without the lock.
      std::vector<std::jthread> tasks;
      pingTargets_ = static_cast<int>(
          std::count_if(config_.PingTargets.begin(), config_.PingTargets.end(),
                        [this](const std::string& t) { return reachable_ || !isStateTarget(t); }));
      tell(base::gofmt::sprintf("alvo 0/%d", pingTargets_));
      for (const std::string& target : config_.PingTargets) {
        if (!reachable_ && isStateTarget(target)) continue;
        tasks.emplace_back([this, &target] { pingTask(target); });
      }
      for (auto& [domain, server] : lookups()) {
        // The pair is copied into the task because the list from lookups() is gone when this loop
        // ends. The ping tasks may hold a reference, as their targets live in the configuration.
        tasks.emplace_back(
            [this, domain = domain, server = server] { lookupTask(domain, server); });
      }
      if (!config_.ConnectivityCheckURL.empty()) {
        tasks.emplace_back([this] { interceptionTask(); });
      }
    }
    // These errors are joined in the order the pings finished, not in target order.
    for (const base::Error& err : pingErrors_) fail(err);
  }

  void traceroutes() {
    NetworkHealth& h = out_.health;
    if (config_.TracerouteTargets.empty()) {
      h.TracerouteMode = "skipped";
      return;
    }
    h.TracerouteMode = "sequential";
    const auto traced =
        std::count_if(config_.TracerouteTargets.begin(), config_.TracerouteTargets.end(),
                      [this](const std::string& t) { return reachable_ || !isStateTarget(t); });
    int started = 0;
    for (const std::string& target : config_.TracerouteTargets) {
      if (!reachable_ && isStateTarget(target)) continue;
      tell(base::gofmt::sprintf("traceroute %d/%d", ++started, traced));
      auto [hops, err] = RunTraceroute(runner_, traceroute_, target);
      if (err) {
        base::Logf("nethealth: falha no traceroute para %s: %v", target, err);
        fail(err);
      }
      // Hops are kept even when an error came with them; a target without hops gets no key.
      if (!hops.empty()) (*h.Traceroutes)[target] = std::move(hops);
    }
  }

  const config::NetworkHealthConfig& config_;
  const Facilities& facilities_;
  platform::CommandRunner& runner_;
  const int pingCount_;
  const ToolCommand& traceroute_;
  const ToolCommand& ping_;
  bool reachable_ = false;
  RunOutcome out_;
  std::mutex mu_;
  std::vector<base::Error> pingErrors_;
  int pingTargets_ = 0;
};

}  // namespace

RunOutcome Run(const config::NetworkHealthConfig& config, const Facilities& facilities) {
  return Step(config, facilities).run();
}

RunOutcome Run(const config::NetworkHealthConfig& config) {
  return Run(config, SystemFacilities());
}

}  // namespace kavrilo::nethealth
