#pragma once

#include <string>

#include "base/error.h"
#include "nethealth/command_lines.h"
#include "nethealth/network_health.h"
#include "platform/process/command_runner.h"

namespace kavrilo::nethealth {

// Runs `ping` (the settled command line `ping`) `count` times against
// `target` and parses its summary. No time-out: ping ends after its count.
// Errors, with an empty record:
//   comando 'ping' não encontrado no PATH do sistema
//   falha ao executar comando ping: <execution error> - <standard error>
// (the latter only when ping also printed nothing); otherwise as
// parsePingOutput, also after a non-zero exit. Safe from many threads.
base::Outcome<PingResult> RunPingTest(platform::CommandRunner& runner, const ToolCommand& ping,
                                      const std::string& target, int count);

}  // namespace kavrilo::nethealth
