#include "nethealth/ping_command.h"

#include <string_view>

#include "base/gofmt.h"
#include "nethealth/ping_parser.h"

namespace kavrilo::nethealth {

base::Outcome<PingResult> RunPingTest(platform::CommandRunner& runner, const ToolCommand& ping,
                                      const std::string& target, int count) {
  const auto [path, lookErr] = runner.LookPath(ping.name);
  if (lookErr) {
    return {{}, base::wrapf("comando '%s' não encontrado no PATH do sistema", ping.name)};
  }
  const auto [result, runErr] = runner.Run(path, ping.Args(target, count), {});
  // ping exits non-zero when no reply came back but still prints its summary.
  if (runErr && result.stdoutText.empty()) {
    // ping ends its message with a line break; the error text is one line.
    std::string_view reason = result.stderrText;
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) {
      reason.remove_suffix(1);
    }
    return {{}, base::wrapf("falha ao executar comando ping: %w - %s", runErr, reason)};
  }
  return parsePingOutput(result.stdoutText, target);
}

}  // namespace kavrilo::nethealth
