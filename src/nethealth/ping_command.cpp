/*
 * Finds the tool, runs it and leaves the reading of its standard output to parsePingOutput,
 * stopping at the first step that yields nothing to read.
 */
#include "nethealth/ping_command.h"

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
    return {{}, base::wrapf("falha ao executar comando ping: %w - %s", runErr, result.stderrText)};
  }
  // Also reached with runErr set; that error is then dropped and the parser alone decides the
  // outcome.
  return parsePingOutput(result.stdoutText, target);
}

}  // namespace kavrilo::nethealth
