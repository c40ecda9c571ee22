// The network health step's wall time is its ping runs: the gateway ping
// alone, then every target ping at the same time. Every ping here goes to a
// loopback address (127.0.0.1 to 127.0.0.6), with a short count and interval;
// DNS lookups are answered in-process and no traceroute runs.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/log.h"
#include "nethealth/ping_command.h"
#include "nethealth/run.h"
#include "platform/netif/interfaces.h"

namespace {

using namespace kavrilo;

constexpr int kCount = 3;
const std::vector<std::string> kTargets = {"127.0.0.1", "127.0.0.2", "127.0.0.3",
                                           "127.0.0.4", "127.0.0.5", "127.0.0.6"};

const nethealth::ToolCommand& quickPing() {
  static const nethealth::ToolCommand ping =
      nethealth::MakeToolCommand("ping", {{"-c", "%d"}, {"-i", "0.2"}});
  return ping;
}

// Log lines of the step would drown the figures.
class QuietLog {
 public:
  QuietLog() : previous_(base::SetLogSink([](std::string_view) {})) {}
  ~QuietLog() { base::SetLogSink(previous_); }

 private:
  base::LogSink previous_;
};

// The machine's own facilities, except that the gateway is the loopback
// address, the resolver file names only the loopback address and lookups
// never leave the process.
nethealth::Facilities loopbackFacilities(const std::filesystem::path& resolverFile) {
  std::ofstream(resolverFile) << "nameserver 127.0.0.1\n";
  nethealth::Facilities facilities = nethealth::SystemFacilities();
  facilities.defaultGateway = [] { return base::Outcome<std::string>{"127.0.0.1", {}}; };
  facilities.resolverFile = resolverFile.string();
  facilities.lookupHost = [](const std::string&, const std::string&) {
    return platform::LookupResult{{"127.0.0.2"}, {}, {}};
  };
  facilities.probePing = quickPing;
  return facilities;
}

// One ping run: the unit the other figures are measured in.
void BM_OnePingRun(benchmark::State& state) {
  auto runner = platform::MakeCommandRunner();
  for (auto _ : state) {
    auto outcome = nethealth::RunPingTest(*runner, quickPing(), kTargets[0], kCount);
    if (outcome.error) state.SkipWithError(outcome.error.message().c_str());
    benchmark::DoNotOptimize(outcome);
  }
}
BENCHMARK(BM_OnePingRun)->UseRealTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The six targets one after the other: what the step would cost without its
// concurrent phase.
void BM_SixPingsInSequence(benchmark::State& state) {
  auto runner = platform::MakeCommandRunner();
  for (auto _ : state) {
    for (const std::string& target : kTargets) {
      auto outcome = nethealth::RunPingTest(*runner, quickPing(), target, kCount);
      if (outcome.error) state.SkipWithError(outcome.error.message().c_str());
      benchmark::DoNotOptimize(outcome);
    }
  }
}
BENCHMARK(BM_SixPingsInSequence)->UseRealTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The whole step with six ping targets. With the gateway (argument 1) it
// costs about two ping runs: the gateway ping, then the six at once. Without
// a gateway (argument 0) only the concurrent phase pings: about one run.
void BM_StepWithSixTargets(benchmark::State& state) {
  QuietLog quiet;
  const auto resolverFile = std::filesystem::temp_directory_path() /
                            ("nethealth_bench_" + std::to_string(getpid()) + ".conf");
  nethealth::Facilities facilities = loopbackFacilities(resolverFile);
  if (state.range(0) == 0) {
    facilities.defaultGateway = [] {
      return base::Outcome<std::string>{{}, base::Error("sem gateway no benchmark")};
    };
  }
  const config::NetworkHealthConfig config{.PingTargets = kTargets, .PingCount = kCount};
  for (auto _ : state) {
    auto outcome = nethealth::Run(config, facilities);
    if (outcome.health.TargetPings->size() != kTargets.size()) {
      state.SkipWithError("not every target was pinged");
    }
    benchmark::DoNotOptimize(outcome);
  }
  std::filesystem::remove(resolverFile);
}
BENCHMARK(BM_StepWithSixTargets)
    ->ArgName("gateway")
    ->Arg(1)
    ->Arg(0)
    ->UseRealTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
