#pragma once

#include "platform/shell/shell.h"

namespace kavrilo::app {

inline constexpr int kWindowWidth = 920;
inline constexpr int kWindowHeight = 680;

// Where the window goes on a screen, and its size there.
struct Placement {
  int X = 0;
  int Y = 0;
  int Width = kWindowWidth;
  int Height = kWindowHeight;
};

// The window on `screen`: 920 by 680, centred horizontally in the screen's
// work area (the whole screen when the system gives none), 100 pixels from
// its top. A smaller work area shrinks the window to fit and, where the
// height is short, moves it up, so that every part of it stays on the screen
// (the page scrolls inside it).
Placement PlacementOn(const platform::shell::Screen& screen);

// Sizes and places the window on the primary screen (the first screen when
// none is primary). A screen list that cannot be read, or is empty, is
// logged and leaves the window where it is.
void PlaceWindow(platform::shell::Context& ctx);

}  // namespace kavrilo::app
