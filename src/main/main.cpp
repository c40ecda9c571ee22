/*
 * Chooses between the window and the command line. Without arguments, or with `--automation`
 * alone, it opens the window; otherwise exactly one subcommand is parsed and run. The version,
 * analyze and render commands finish before any process setup, while update and run first go
 * through StartProcess and the settings. Usage errors end with status 2 and a single line on
 * standard error.
 */
#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <utility>

#include "analysis/analyze.h"
#include "config/settings.h"
#include "diagnostics/probes.h"
#include "frontend/frontend.h"
#include "main/analyze_command.h"
#include "main/app.h"
#include "main/headless_run.h"
#include "main/process_start.h"
#include "main/render_command.h"
#include "main/step_list.h"
#include "main/update_command.h"

namespace {

// Bad arguments get one line and status 2, never a usage dump.
int usageError(const std::string& message) {
  std::fprintf(stderr, "kavrilo: %s\n", message.c_str());
  return 2;
}

// The window; `--automation` lets a WebDriver session drive it (tests only).
int openWindow(bool automation, int argc, char** argv) {
  // Comes first because it must run before any thread starts.
  kavrilo::app::StartProcess();
  kavrilo::frontend::RegisterPage();
  kavrilo::app::ControllerParts parts;
  parts.settings = kavrilo::config::LoadSettings();
  parts.probes = kavrilo::diagnostics::DefaultProbes(parts.settings);
  parts.analyze = kavrilo::analysis::Analyze;
  kavrilo::app::App app(std::move(parts));
  return app.OpenWindow(automation, {argv, argv + argc});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return openWindow(false, argc, argv);
  // Recognised only as the sole argument; beside others it goes to the parser, which does not know
  // it.
  if (argc == 2 && std::string(argv[1]) == "--automation") return openWindow(true, argc, argv);

  CLI::App cli{"Kavrilo: diagnóstico de rede e sistemas", "kavrilo"};
  // At least one and at most one, so a call without a command is an error too.
  cli.require_subcommand(1, 1);

  std::string stepsText;
  std::string outputPath;
  CLI::App* run = cli.add_subcommand("run", "Executa o diagnóstico sem janela e grava o relatório");
  run->add_option("--steps", stepsText, "Etapas a executar, por exemplo 0,2,5 (padrão: todas)");
  run->add_option("--output", outputPath, "Arquivo do relatório (padrão: report-<id>.json)");
  bool noUpload = false;
  run->add_flag("--no-upload", noUpload, "Não envia o relatório ao servidor central");

  bool checkOnly = false;
  CLI::App* update = cli.add_subcommand("update", "Verifica e instala a versão mais recente");
  update->add_flag("--check", checkOnly, "Apenas mostra as versões, sem instalar");

  kavrilo::app::AnalyzeOptions analyzeOptions;
  CLI::App* analyze =
      cli.add_subcommand("analyze", "Reavalia um relatório salvo e grava o documento avaliado");
  analyze->add_option("FILE", analyzeOptions.inputPath, "Relatório salvo")->required();
  analyze->add_option("--output", analyzeOptions.outputPath,
                      "Arquivo do documento avaliado (padrão: saída padrão)");

  std::string renderPath;
  CLI::App* render =
      cli.add_subcommand("render", "Mostra o relatório detalhado de um relatório salvo");
  render->add_option("FILE", renderPath, "Arquivo do relatório (JSON)")->required();

  cli.add_subcommand("version", "Mostra a versão do cliente");

  try {
    cli.parse(argc, argv);
  } catch (const CLI::CallForHelp& help) {
    // A request for help arrives as an exception but is no error: CLI11 prints the text and gives
    // status 0.
    return cli.exit(help);
  } catch (const CLI::ParseError& e) {
    // No subcommand was recognised, so the first argument is blamed: `kavrilo foo` reports "foo".
    // With `kavrilo run --foo` the list holds run, and the parser's own message is shown instead.
    // argv[1] exists, as argc below 2 has already returned.
    if (cli.get_subcommands().empty()) {
      return usageError("comando desconhecido \"" + std::string(argv[1]) +
                        "\" (use run, analyze, render, update ou version)");
    }
    return usageError(std::string("argumentos inválidos: ") + e.what());
  }

  if (cli.got_subcommand("version")) {
    std::printf("%s\n", std::string(kavrilo::config::ClientVersion).c_str());
    return 0;
  }

  if (cli.got_subcommand(analyze)) {
    return kavrilo::app::AnalyzeReportFile(analyzeOptions, std::cout, std::cerr);
  }

  if (cli.got_subcommand("render")) {
    auto [text, renderErr] = kavrilo::app::RenderReportFile(renderPath);
    // A report that cannot be read or decoded counts as a bad argument, status 2; failing to write
    // the text gives 1.
    if (renderErr) return usageError(renderErr.message());
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
        std::fflush(stdout) != 0) {
      std::fprintf(stderr, "kavrilo: falha ao escrever o relatório na saída padrão\n");
      return 1;
    }
    return 0;
  }

  // Only update and run get this far, so the commands that work on local files never set up HTTP
  // or load settings.
  kavrilo::app::StartProcess();
  kavrilo::app::ControllerParts parts;
  parts.settings = kavrilo::config::LoadSettings();

  // Leaves before the probes and the analysis are filled in, so the update command must not rely
  // on them.
  if (update->parsed()) return kavrilo::app::RunUpdateCommand(checkOnly, parts);

  // Without --steps the text is empty, which stands for all steps. A bad list is refused before
  // any output file is created.
  auto [steps, stepsErr] = kavrilo::app::ParseStepList(stepsText);
  if (stepsErr) return usageError(stepsErr.message());
  parts.probes = kavrilo::diagnostics::DefaultProbes(parts.settings);
  parts.analyze = kavrilo::analysis::Analyze;
  // Steps turn their own failures into report entries; what escapes them
  // still ends with one line, and the pending report file is removed on the
  // way out.
  try {
    return kavrilo::app::RunHeadless(
        {.steps = steps, .outputPath = outputPath, .upload = !noUpload}, std::move(parts));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kavrilo: erro inesperado: %s\n", e.what());
    return 1;
  }
}
