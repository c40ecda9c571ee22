#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <string>

#include "config/settings.h"
#include "diagnostics/probes.h"
#include "main/headless_run.h"
#include "main/step_list.h"
#include "platform/http/http_client.h"
#include "platform/process/child_groups.h"

namespace {

// Bad arguments get one line and status 2, never a usage dump.
int usageError(const std::string& message) {
  std::fprintf(stderr, "kavrilo: %s\n", message.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Without arguments the client opens its window, which this build lacks.
  if (argc < 2) {
    return usageError(
        "a janela não está disponível nesta versão; use 'kavrilo run' ou 'kavrilo version'");
  }

  CLI::App cli{"Kavrilo: diagnóstico de rede e sistemas", "kavrilo"};
  cli.require_subcommand(1, 1);

  std::string stepsText;
  std::string outputPath;
  CLI::App* run = cli.add_subcommand("run", "Executa o diagnóstico sem janela e grava o relatório");
  run->add_option("--steps", stepsText, "Etapas a executar, por exemplo 0,2,5 (padrão: todas)");
  run->add_option("--output", outputPath, "Arquivo do relatório (padrão: report-<id>.json)");

  cli.add_subcommand("version", "Mostra a versão do cliente");

  try {
    cli.parse(argc, argv);
  } catch (const CLI::CallForHelp& help) {
    return cli.exit(help);
  } catch (const CLI::ParseError& e) {
    if (cli.get_subcommands().empty()) {
      return usageError("comando desconhecido \"" + std::string(argv[1]) +
                        "\" (use run ou version)");
    }
    return usageError(std::string("argumentos inválidos: ") + e.what());
  }

  if (cli.got_subcommand("version")) {
    std::printf("%s\n", std::string(kavrilo::config::ClientVersion).c_str());
    return 0;
  }

  auto [steps, stepsErr] = kavrilo::app::ParseStepList(stepsText);
  if (stepsErr) return usageError(stepsErr.message());

  kavrilo::platform::KillChildrenOnTermination();
  kavrilo::platform::InitHttp();
  const kavrilo::config::Settings settings = kavrilo::config::LoadSettings();
  // Steps turn their own failures into report entries; what escapes them
  // still ends with one line, and the pending report file is removed on the
  // way out.
  try {
    return kavrilo::app::RunHeadless({.steps = steps, .outputPath = outputPath}, settings,
                                     kavrilo::diagnostics::DefaultProbes(settings));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kavrilo: erro inesperado: %s\n", e.what());
    return 1;
  }
}
