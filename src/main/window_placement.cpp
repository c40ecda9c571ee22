/*
 * Computes the window's rectangle from one screen's geometry, then applies it through the shell
 * context.
 */
#include "main/window_placement.h"

#include <algorithm>

#include "base/log.h"

namespace kavrilo::app {

Placement PlacementOn(const platform::shell::Screen& screen) {
  platform::shell::Area area = screen.WorkArea;
  // An empty work area counts as not given; the whole screen from 0,0 replaces it.
  if (area.Width <= 0 || area.Height <= 0) area = {0, 0, screen.Width, screen.Height};
  Placement placement;
  placement.Width = std::min(kWindowWidth, area.Width);
  placement.Height = std::min(kWindowHeight, area.Height);
  placement.X = area.X + (area.Width - placement.Width) / 2;
  // The margin shrinks with the free height: 720 leaves 40 pixels, 600 leaves none because the
  // window is then 600 high.
  placement.Y = area.Y + std::min(100, area.Height - placement.Height);
  return placement;
}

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
  // Points into screens, which outlives its use.
  const platform::shell::Screen* chosen = &screens.front();
  for (const auto& screen : screens) {
    if (screen.IsPrimary) {
      chosen = &screen;
      break;
    }
  }
  const Placement placement = PlacementOn(*chosen);
  // The size is set only when it differs from the standard one.
  if (placement.Width != kWindowWidth || placement.Height != kWindowHeight) {
    ctx.SetSize(placement.Width, placement.Height);
  }
  ctx.SetPosition(placement.X, placement.Y);
}

}  // namespace kavrilo::app
