#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "nethealth/command_lines.h"
#include "nethealth/network_health.h"
#include "platform/process/command_runner.h"

namespace kavrilo::nethealth {

// Traces the route to `target` with the settled command line `traceroute`
// and parses its hops; standard error is discarded. No time-out: traceroute
// ends at its hop limit. Errors:
//   comando 'traceroute' não encontrado no PATH do sistema
//   falha ao executar comando traceroute: <execution error>
// (the latter only when it also printed nothing); otherwise as
// parseTracerouteOutput. Safe from many threads.
base::Outcome<std::vector<TraceHop>> RunTraceroute(platform::CommandRunner& runner,
                                                   const ToolCommand& traceroute,
                                                   const std::string& target);

}  // namespace kavrilo::nethealth
