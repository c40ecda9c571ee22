// The window: `kavrilo` with no argument (or `--automation`) starts this
// executable with its own arguments.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "analysis/analyze.h"
#include "config/settings.h"
#include "diagnostics/probes.h"
#include "frontend/frontend.h"
#include "main/app.h"
#include "main/process_start.h"
#include "main/window_arguments.h"

int main(int argc, char** argv) {
  auto [args, argsErr] = kavrilo::app::ParseWindowArguments({argv + 1, argv + argc});
  // Status 2 marks a wrong command line, apart from the 1 of a version that could not be printed.
  if (argsErr) {
    std::fprintf(stderr, "%s\n", argsErr.message().c_str());
    return 2;
  }
  // Answered before any setup, so asking for the version loads no settings and opens no window.
  if (args.version) return kavrilo::app::PrintClientVersion();

  kavrilo::app::StartProcess();
  kavrilo::frontend::RegisterPage();
  kavrilo::app::ControllerParts parts;
  parts.settings = kavrilo::config::LoadSettings();
  // The probes are built from the settings, which must be loaded first.
  parts.probes = kavrilo::diagnostics::DefaultProbes(parts.settings);
  parts.analyze = kavrilo::analysis::Analyze;
  kavrilo::app::App app(std::move(parts));
  // Unlike the parser, this gets the whole argument list, program name included.
  return app.OpenWindow(args.automation, {argv, argv + argc});
}
