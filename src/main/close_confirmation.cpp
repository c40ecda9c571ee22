/*
 * Asks through the window's own dialog whether to close, and turns the label of the chosen button
 * into the veto that OnBeforeClose returns.
 */
#include "main/close_confirmation.h"

#include "base/log.h"

namespace kavrilo::app {

bool ConfirmClose(platform::shell::Context& ctx) {
  // Default and cancel are the same button, so a hasty key press does not close the window.
  auto [answer, err] = ctx.ShowDialog({
      .Type = platform::shell::DialogType::kQuestion,
      .Title = "Confirmação de Encerramento",
      .Message = "Tem certeza que deseja fechar a aplicação?\nSe você não copiou o ID do Teste, "
                 "os dados serão perdidos.",
      .Buttons = {kCancelCloseButton, kCloseButton},
      .DefaultButton = kCancelCloseButton,
      .CancelButton = kCancelCloseButton,
  });
  if (err) {
    base::Logf("Erro ao abrir diálogo de fechamento: %v", err);
    return true;
  }
  base::Logf("DEBUG: Dialogo de fechamento retornou: '%s'", answer);
  return answer != kCloseButton;
}

}  // namespace kavrilo::app
