/*
 * Pings all targets in parallel, one thread each, and reduces the results to a single yes or no.
 * The results are char rather than bool because vector<bool> packs its elements into shared bytes,
 * which threads could not write independently.
 */
#include "nethealth/connectivity.h"

#include <algorithm>
#include <thread>

#include "nethealth/ping_command.h"

namespace kavrilo::nethealth {

bool checkInternalConnectivity(platform::CommandRunner& runner, const ToolCommand& ping,
                               const std::vector<std::string>& targets, int count) {
  if (targets.empty()) return false;
  // One slot per target, each written by its own task only.
  std::vector<char> answered(targets.size(), 0);
  {
    std::vector<std::jthread> tasks;
    for (std::size_t i = 0; i < targets.size(); ++i) {
      tasks.emplace_back([&, i] {
        const auto [result, err] = RunPingTest(runner, ping, targets[i], count);
        answered[i] = !err && result.PacketLossPercent < 100;
      });
    }
  }
  // Every slot is final here: leaving the block above destroyed the jthreads, which joins them.
  return std::any_of(answered.begin(), answered.end(), [](char a) { return a != 0; });
}

}  // namespace kavrilo::nethealth
