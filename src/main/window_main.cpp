// The window: `kavrilo` with no argument (or `--automation`) starts this
// executable with its own arguments.
#include <cstdio>
#include <string>
#include <utility>

#include "analysis/analyze.h"
#include "config/settings.h"
#include "diagnostics/probes.h"
#include "frontend/frontend.h"
#include "main/app.h"
#include "main/process_start.h"

int main(int argc, char** argv) {
  // `--automation` lets a WebDriver session drive the window (tests only).
  const bool automation = argc == 2 && std::string(argv[1]) == "--automation";
  if (argc > 1 && !automation) {
    std::fprintf(stderr,
                 "kavrilo-window: argumento desconhecido \"%s\" (os subcomandos run, analyze, "
                 "render, update e version são do kavrilo)\n",
                 argv[1]);
    return 2;
  }

  kavrilo::app::StartProcess();
  kavrilo::frontend::RegisterPage();
  kavrilo::app::ControllerParts parts;
  parts.settings = kavrilo::config::LoadSettings();
  parts.probes = kavrilo::diagnostics::DefaultProbes(parts.settings);
  parts.analyze = kavrilo::analysis::Analyze;
  kavrilo::app::App app(std::move(parts));
  return app.OpenWindow(automation, {argv, argv + argc});
}
