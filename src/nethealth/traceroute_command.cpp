/*
 * Resolves the tool's name to a path, runs it on the target and passes the captured text to the
 * parser, which decides what counts as a hop.
 */
#include "nethealth/traceroute_command.h"

#include "base/gofmt.h"
#include "nethealth/traceroute_parser.h"

namespace kavrilo::nethealth {

base::Outcome<std::vector<TraceHop>> RunTraceroute(platform::CommandRunner& runner,
                                                   const ToolCommand& traceroute,
                                                   const std::string& target) {
  const auto [path, lookErr] = runner.LookPath(traceroute.name);
  if (lookErr) {
    return {{}, base::wrapf("comando '%s' não encontrado no PATH do sistema", traceroute.name)};
  }
  const auto [result, runErr] =
      runner.Run(path, traceroute.Args(target), {.capture = platform::OutputCapture::kStdoutOnly});
  // A run that fails after printing something is still parsed, so the hops it reached are kept and
  // runErr is dropped.
  if (runErr && result.stdoutText.empty()) {
    return {{}, base::wrapf("falha ao executar comando %s: %w", traceroute.name, runErr)};
  }
  return parseTracerouteOutput(result.stdoutText);
}

}  // namespace kavrilo::nethealth
