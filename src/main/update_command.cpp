/*
 * Checks for an update and then either reports the result or installs it, turning each outcome
 * into an exit status. The check and the installation come from the given parts when those are set
 * and from the self-updater otherwise. Both use the same server address from the settings.
 */
#include "main/update_command.h"

#include <cstdio>

#include "base/gofmt.h"
#include "base/terminal_text.h"
#include "main/standard_output.h"
#include "selfupdater/install.h"

namespace kavrilo::app {

namespace {

const char* yesNo(bool b) { return b ? "sim" : "não"; }

constexpr int kOptionalUpdateStatus = 3;
constexpr int kMandatoryUpdateStatus = 4;

// `status`, or 1 with one line when standard output could not take the text.
// A reader that went away is not an error.
int print(const std::string& text, int status) {
  // A new object for each text, so the failure read below can only come from this write.
  StandardOutput out;
  out.Write(text);
  if (const std::string failure = out.Failure(); !failure.empty()) {
    std::fprintf(stderr, "kavrilo: falha ao escrever na saída padrão: %s\n", failure.c_str());
    return 1;
  }
  return status;
}

int failed(const base::Error& err) {
  // The message may hold text from outside the program, so control characters are escaped before
  // they reach the terminal.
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
    // Mandatory is tested first: an update that is both mandatory and available gives 4, not 3.
    const int status = check.Mandatory   ? kMandatoryUpdateStatus
                       : check.Available ? kOptionalUpdateStatus
                                         : 0;
    return print(base::gofmt::sprintf(
                     "Versão atual: %s\nVersão mais recente: %s\nAtualização disponível: %s\n"
                     "Atualização obrigatória: %s\n",
                     check.CurrentVersion, base::TerminalSafe(check.LatestVersion),
                     yesNo(check.Available), yesNo(check.Mandatory)),
                 status);
  }
  // A mandatory update is installed even when it is not flagged as available.
  if (!check.Available && !check.Mandatory) {
    return print(
        base::gofmt::sprintf("O cliente já está atualizado (versão %s).\n", check.CurrentVersion),
        0);
  }
  base::Error installErr = parts.applyUpdate ? parts.applyUpdate(baseURL, "cli")
                                             : selfupdater::ApplyUpdate(baseURL, "cli");
  if (installErr) return failed(installErr);
  // The update is already in place here; if this line cannot be written the status is 1, but the
  // installation stays.
  return print(base::gofmt::sprintf("Versão %s instalada; ela vale a partir da próxima execução.\n",
                                    base::TerminalSafe(check.LatestVersion)),
               0);
}

}  // namespace kavrilo::app
