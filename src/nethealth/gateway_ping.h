#pragma once

#include <functional>
#include <string>

#include "base/error.h"
#include "nethealth/command_lines.h"
#include "nethealth/network_health.h"
#include "platform/process/command_runner.h"

namespace kavrilo::nethealth {

// Pings the machine's default gateway `count` times. When `defaultGateway`
// fails: an empty record and "falha ao descobrir o gateway padrão: <cause>".
// Otherwise RunPingTest's record and error as they come (no fallback record).
base::Outcome<PingResult> runGatewayPingTest(
    platform::CommandRunner& runner, const ToolCommand& ping,
    const std::function<base::Outcome<std::string>()>& defaultGateway, int count);

}  // namespace kavrilo::nethealth
