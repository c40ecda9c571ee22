#pragma once

#include <string>
#include <vector>

#include "nethealth/command_lines.h"
#include "platform/process/command_runner.h"

namespace kavrilo::nethealth {

// The state network pre-test: pings every target `count` times, all at once,
// and waits for every ping. True when at least one answered (no error and a
// loss below 100%); false at once, pinging nothing, when `targets` is empty.
bool checkInternalConnectivity(platform::CommandRunner& runner, const ToolCommand& ping,
                               const std::vector<std::string>& targets, int count);

}  // namespace kavrilo::nethealth
