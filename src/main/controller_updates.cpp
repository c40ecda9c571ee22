/*
 * Installs updates for the window, either forced at start or when the user asks. Both ways call
 * applyUpdate with the server address and the kind "gui", and quit through the shell only once it
 * has succeeded.
 */
#include "base/log.h"
#include "main/controller.h"

namespace kavrilo::app {

void Controller::CheckForUpdatesAtStart() const {
  base::LogLine("GUI: Verificando atualizações...");
  auto [check, err] = parts_.checkForUpdate(parts_.settings.ServerAPI);
  if (err) {
    base::Logf("GUI AVISO: Falha ao verificar atualização: %v", err);
    return;
  }

  // Tested before Available and without regard to it, so a check with only Mandatory set still
  // installs.
  if (check.Mandatory) {
    auto [answer, dialogErr] = shell_.ShowDialog({
        .Type = platform::shell::DialogType::kInfo,
        .Title = "Atualização Obrigatória",
        .Message = base::gofmt::sprintf(
            "Uma nova versão de compatibilidade (%s) é necessária. A aplicação será atualizada e "
            "reiniciada.",
            check.LatestVersion),
    });
    // The notice asks for no consent: its answer is not read, and a dialog that fails does not
    // hold back the installation.
    if (dialogErr) {
      base::Logf("GUI ERRO: Falha ao mostrar diálogo de atualização obrigatória: %v", dialogErr);
    }
    if (auto installErr = parts_.applyUpdate(parts_.settings.ServerAPI, "gui")) {
      auto [ignored, errorDialogErr] = shell_.ShowDialog({
          .Type = platform::shell::DialogType::kError,
          .Title = "Erro na Atualização",
          .Message = base::gofmt::sprintf("Não foi possível aplicar a atualização: %v", installErr),
      });
      if (errorDialogErr) {
        base::Logf("GUI ERRO: Falha ao mostrar diálogo de erro de atualização: %v", errorDialogErr);
      }
      // Returns without quitting, so the present version keeps running.
      return;
    }
    shell_.Quit();
    return;
  }

  if (check.Available) {
    shell_.EmitUpdateAvailable(check.LatestVersion);
    base::Logf("GUI INFO: Atualização opcional %s disponível.", check.LatestVersion);
  }
}

base::Error Controller::ApplyUpdate() const {
  base::LogLine("GUI: Utilizador iniciou a atualização opcional...");
  if (auto err = parts_.applyUpdate(parts_.settings.ServerAPI, "gui")) {
    base::Logf("GUI ERRO: Falha ao aplicar atualização opcional: %v", err);
    // No dialog here; showing the error is left to the caller.
    return err;
  }
  shell_.Quit();
  return {};
}

}  // namespace kavrilo::app
