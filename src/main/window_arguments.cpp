/*
 * Accepts no argument or exactly one known word, and prints the version for the latter's "version"
 * form.
 */
#include "main/window_arguments.h"

#include <cstdio>

#include "base/gofmt.h"
#include "config/settings.h"

namespace kavrilo::app {

base::Outcome<WindowArguments> ParseWindowArguments(const std::vector<std::string>& args) {
  if (args.empty()) return {};
  if (args.size() == 1 && args[0] == "--automation") return {{.automation = true}, {}};
  if (args.size() == 1 && args[0] == "version") return {{.version = true}, {}};
  return {{},
          base::Error(base::gofmt::sprintf(
              "kavrilo-window: argumento desconhecido %q (os subcomandos run, analyze, render e "
              "update são do kavrilo)",
              args[0]))};
}

int PrintClientVersion() {
  const std::string line = std::string(config::ClientVersion) + "\n";
  // stdout is buffered, so a full count here does not prove delivery; an error may show up only in
  // the flush, and both must succeed.
  const bool written = std::fwrite(line.data(), 1, line.size(), stdout) == line.size();
  return std::fflush(stdout) == 0 && written ? 0 : 1;
}

}  // namespace kavrilo::app
