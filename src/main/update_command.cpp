/*
 * Carries out the update command in one pass: it checks the configured server for a newer version,
 * then either prints the findings or installs the update. The check and the installation each go
 * through a function in ControllerParts when one is set, and through selfupdater otherwise. An
 * error from either one ends the command through failed(), whose result is the exit status.
 */
#include "main/update_command.h"

#include <cstdio>

#include "base/gofmt.h"
#include "base/terminal_text.h"
#include "selfupdater/install.h"

namespace kavrilo::app {

namespace {

const char* yesNo(bool b) { return b ? "sim" : "não"; }

void print(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

int failed(const base::Error& err) {
  std::fprintf(stderr, "kavrilo: %s\n", base::TerminalSafe(err.message()).c_str());
  return 1;
}

}  // namespace

int RunUpdateCommand(bool checkOnly, const ControllerParts& parts) {
  const std::string& baseURL = parts.settings.ServerAPI;
  auto [check, err] =
      parts.checkForUpdate ? parts.checkForUpdate(baseURL) : selfupdater::CheckForUpdate(baseURL);
  if (err) return failed(err);

  if (checkOnly) {
    print(base::gofmt::sprintf(
        "Versão atual: %s\nVersão mais recente: %s\nAtualização disponível: %s\n"
        "Atualização obrigatória: %s\n",
        check.CurrentVersion, base::TerminalSafe(check.LatestVersion), yesNo(check.Available),
        yesNo(check.Mandatory)));
    return 0;
  }
  // A mandatory update is installed even when Available is false, so both flags must be false to
  // stop here.
  if (!check.Available && !check.Mandatory) {
    print(
        base::gofmt::sprintf("O cliente já está atualizado (versão %s).\n", check.CurrentVersion));
    return 0;
  }
  base::Error installErr = parts.applyUpdate ? parts.applyUpdate(baseURL, "cli")
                                             : selfupdater::ApplyUpdate(baseURL, "cli");
  if (installErr) return failed(installErr);
  print(base::gofmt::sprintf("Versão %s instalada; ela vale a partir da próxima execução.\n",
                             base::TerminalSafe(check.LatestVersion)));
  return 0;
}

}  // namespace kavrilo::app
