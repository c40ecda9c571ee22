/*
 * Chooses between the window executable and the subcommands, parses the arguments and returns the
 * exit status. The version, analyze and render commands finish before StartProcess and
 * LoadSettings, which only update and run need. Text from help, version, analyze and render goes
 * through one StandardOutput, and finishOutput then decides whether a failed write replaces the
 * status. The run command has its arguments checked here and is then handed to RunHeadless, which
 * does its own output.
 */
#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "analysis/analyze.h"
#include "base/terminal_text.h"
#include "config/settings.h"
#include "diagnostics/probes.h"
#include "main/analyze_command.h"
#include "main/cli_frame.h"
#include "main/headless_run.h"
#include "main/help_text.h"
#include "main/process_start.h"
#include "main/render_command.h"
#include "main/standard_output.h"
#include "main/step_list.h"
#include "main/update_command.h"
#include "main/window_launch.h"
#include "platform/core/standard_streams.h"

namespace {

// Bad arguments get one line and status 2, never a usage dump.
int usageError(const std::string& message) {
  // The message can repeat what was typed or a path, so it is passed through TerminalSafe before
  // it reaches the terminal.
  std::fprintf(stderr, "kavrilo: %s\n", kavrilo::base::TerminalSafe(message).c_str());
  return 2;
}

// What a command printed on standard output, or status 1 with one line when
// it could not be written. A reader that went away is not an error.
int finishOutput(const kavrilo::app::StandardOutput& out, int status) {
  // A write failure overrides the command's own status, even when that was already nonzero.
  if (const std::string failure = out.Failure(); !failure.empty()) {
    std::fprintf(stderr, "kavrilo: falha ao escrever na saída padrão: %s\n", failure.c_str());
    return 1;
  }
  return status;
}

// "-" is standard input, as in most tools.
std::string inputPath(const std::string& argument) {
  // Turning the dash into a path lets the commands open standard input like a named file.
  return argument == "-" ? "/dev/stdin" : argument;
}

}  // namespace

int main(int argc, char** argv) {
  // Comes before anything opens a file: a new file gets the lowest free descriptor, so with 1 or 2
  // closed it would receive what is printed.
  kavrilo::platform::KeepStandardDescriptorsOpen();
  kavrilo::platform::IgnoreBrokenPipes();

  // The window is an executable of its own, so that the subcommands never
  // load GTK or WebKit.
  if (argc < 2 || (argc == 2 && std::string(argv[1]) == "--automation")) {
    return kavrilo::app::StartWindowExecutable(argc, argv);
  }

  // `kavrilo help [command]` is `kavrilo [command] --help`.
  std::vector<std::string> args(argv + 1, argv + argc);
  // "help run" becomes "run --help", and "help" alone becomes "--help". The list is never empty
  // here, because a call without arguments has already gone to the window.
  if (args.front() == "help") {
    args.erase(args.begin());
    args.push_back("--help");
  }
  kavrilo::app::StandardOutput out;
  // Only the bare word or flag is answered here; "version --help" has two arguments and goes on to
  // the parser.
  if (args.size() == 1 && (args.front() == "--version" || args.front() == "version")) {
    out.Write(std::string(kavrilo::config::ClientVersion) + "\n");
    return finishOutput(out, 0);
  }

  CLI::App cli{"Kavrilo: diagnóstico de rede e sistemas", "kavrilo"};
  kavrilo::app::UsePortugueseFrame(cli);
  cli.require_subcommand(1, 1);
  cli.footer(kavrilo::app::MainHelpFooter());

  // The parser keeps references to these variables and fills them during parse, so they must live
  // until then and hold their defaults beforehand.
  std::string stepsText;
  std::string outputPath;
  CLI::App* run = cli.add_subcommand("run", "Executa o diagnóstico e grava o relatório");
  run->add_option("--steps", stepsText, "Etapas a executar, como 0,2,5 (padrão: todas)");
  run->add_option("--output", outputPath, "Arquivo do relatório (padrão: report-<id>.json)");
  bool noUpload = false;
  run->add_flag("--no-upload", noUpload, "Não envia o relatório ao servidor central");
  bool json = false;
  run->add_flag("--json", json, "O documento JSON na saída padrão, sem o texto");
  run->footer(kavrilo::app::RunHelpFooter());

  bool checkOnly = false;
  CLI::App* update = cli.add_subcommand("update", "Verifica e instala a versão mais recente");
  update->add_flag("--check", checkOnly, "Apenas mostra as versões, sem instalar");
  update->footer(kavrilo::app::UpdateHelpFooter());

  kavrilo::app::AnalyzeOptions analyzeOptions;
  CLI::App* analyze = cli.add_subcommand("analyze", "Reavalia um relatório salvo");
  analyze->add_option("FILE", analyzeOptions.inputPath, "Relatório salvo (\"-\": entrada padrão)")
      ->required();
  analyze->add_option("--output", analyzeOptions.outputPath,
                      "Arquivo do resultado (padrão: saída padrão)");
  analyze->footer(kavrilo::app::AnalyzeHelpFooter());

  std::string renderPath;
  CLI::App* render = cli.add_subcommand("render", "Mostra o relatório detalhado de um arquivo");
  render->add_option("FILE", renderPath, "Relatório salvo (\"-\": entrada padrão)")->required();
  render->footer(kavrilo::app::RenderHelpFooter());

  cli.add_subcommand("version", "Mostra a versão do cliente");
  kavrilo::app::NameCommandGroups(cli);

  try {
    // CLI11 takes a vector of arguments from its back, so "run --json" has to be passed as
    // "--json", "run".
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    cli.parse(reversed);
  } catch (const CLI::CallForHelp& help) {
    // The parser answers with the help of the command it was asked of.
    out.Write(cli.help());
    return finishOutput(out, 0);
  } catch (const CLI::ParseError& e) {
    // No subcommand was recognized, so the first word is to blame, as in "kavrilo foo". With one
    // recognized, as in "kavrilo render" without its FILE, the parser's own message says more.
    // CallForHelp is itself a ParseError, so its handler has to stay above this one.
    if (cli.get_subcommands().empty()) {
      return usageError("comando desconhecido \"" + args.front() +
                        "\" (use run, analyze, render, update, version ou help)");
    }
    return usageError(std::string("argumentos inválidos: ") + e.what());
  }

  if (cli.got_subcommand("version")) {
    out.Write(std::string(kavrilo::config::ClientVersion) + "\n");
    return finishOutput(out, 0);
  }

  if (cli.got_subcommand(analyze)) {
    analyzeOptions.inputPath = inputPath(analyzeOptions.inputPath);
    // The document is collected in memory so that its writing can be checked like that of the
    // other commands; messages go straight to standard error.
    std::ostringstream document;
    const int status = kavrilo::app::AnalyzeReportFile(analyzeOptions, document, std::cerr);
    out.Write(document.str());
    return finishOutput(out, status);
  }

  if (cli.got_subcommand(render)) {
    auto [text, renderErr] = kavrilo::app::RenderReportFile(inputPath(renderPath));
    // Unreadable input ends with status 2, like bad arguments, and nothing is written to standard
    // output.
    if (renderErr) return usageError(renderErr.message());
    out.Write(text);
    return finishOutput(out, 0);
  }

  kavrilo::app::StartProcess();
  kavrilo::app::ControllerParts parts;
  parts.settings = kavrilo::config::LoadSettings();

  // Taken before the step list and the probes, which an update has no use for.
  if (update->parsed()) return kavrilo::app::RunUpdateCommand(checkOnly, parts);

  auto [steps, stepsErr] = kavrilo::app::ParseStepList(stepsText);
  // A bad list ends here with status 2, before any probe is created.
  if (stepsErr) return usageError(stepsErr.message());
  parts.probes = kavrilo::diagnostics::DefaultProbes(parts.settings);
  parts.analyze = kavrilo::analysis::Analyze;
  // Steps turn their own failures into report entries; what escapes them
  // still ends with one line, and the pending report file is removed on the
  // way out.
  try {
    return kavrilo::app::RunHeadless(
        {.steps = steps, .outputPath = outputPath, .upload = !noUpload, .json = json},
        std::move(parts));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kavrilo: erro inesperado: %s\n", e.what());
    return 1;
  }
}
