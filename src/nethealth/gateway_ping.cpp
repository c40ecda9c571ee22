/*
 * Asks for the gateway anew on each call and passes its address to RunPingTest; a failed lookup
 * returns before a command is run.
 */
#include "nethealth/gateway_ping.h"

#include "base/gofmt.h"
#include "nethealth/ping_command.h"

namespace kavrilo::nethealth {

base::Outcome<PingResult> runGatewayPingTest(
    platform::CommandRunner& runner, const ToolCommand& ping,
    const std::function<base::Outcome<std::string>()>& defaultGateway, int count) {
  const auto [gateway, err] = defaultGateway();
  if (err) return {{}, base::wrapf("falha ao descobrir o gateway padrão: %w", err)};
  return RunPingTest(runner, ping, gateway, count);
}

}  // namespace kavrilo::nethealth
