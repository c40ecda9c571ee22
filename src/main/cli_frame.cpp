/*
 * Puts Portuguese wording into a CLI11 parser's help in two passes: one sets what commands inherit
 * as they are added, the other sweeps over the commands once they exist.
 */
#include "main/cli_frame.h"

#include <memory>

namespace kavrilo::app {

void UsePortugueseFrame(CLI::App& app) {
  auto formatter = std::make_shared<CLI::Formatter>();
  formatter->label("Usage", "Uso");
  formatter->label("OPTIONS", "OPÇÕES");
  formatter->label("SUBCOMMAND", "COMANDO");
  formatter->label("SUBCOMMANDS", "COMANDOS");
  formatter->label("Positionals", "Argumentos");
  formatter->label("REQUIRED", "OBRIGATÓRIO");
  formatter->label("TEXT", "TEXTO");
  formatter->label("Env", "Ambiente");
  formatter->label("Needs", "Requer");
  formatter->label("Excludes", "Exclui");
  formatter->column_width(24);
  app.formatter(formatter);
  app.option_defaults()->group("Opções");
  app.set_help_flag("-h,--help", "Mostra esta ajuda e sai");
}

void NameCommandGroups(CLI::App& app) {
  // Without a filter CLI11 returns the commands parsed so far; the filter that accepts everything
  // lists the declared ones, before any parsing.
  for (CLI::App* command : app.get_subcommands([](CLI::App*) { return true; })) {
    command->group("Comandos");
    // Made with the command, before it took the group of its options.
    command->set_help_flag("-h,--help", "Mostra esta ajuda e sai");
  }
}

}  // namespace kavrilo::app
