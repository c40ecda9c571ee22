/*
 * Picks one screen from the shell's list and derives the window's position from its width.
 */
#include "main/window_placement.h"

#include "base/log.h"

namespace kavrilo::app {

void PlaceWindow(platform::shell::Context& ctx) {
  auto [screens, err] = ctx.Screens();
  if (err) {
    base::Logf("Erro ao obter informações da tela: %v", err);
    return;
  }
  if (screens.empty()) {
    base::LogLine("Nenhuma tela detectada.");
    return;
  }
  const platform::shell::Screen* chosen = &screens.front();
  for (const auto& screen : screens) {
    if (screen.IsPrimary) {
      chosen = &screen;
      break;
    }
  }
  // A 1920 wide screen gives (1920 - 920) / 2 = 500; one narrower than the window gives a negative
  // x.
  ctx.SetPosition((chosen->Width - kWindowWidth) / 2, 100);
}

}  // namespace kavrilo::app
