#pragma once

#include "platform/shell/shell.h"

namespace kavrilo::app {

inline constexpr int kWindowWidth = 920;
inline constexpr int kWindowHeight = 680;

// Centres the window horizontally on the primary screen (the first screen
// when none is primary), 100 pixels from the top. A screen list that cannot
// be read, or is empty, is logged and leaves the window where it is.
void PlaceWindow(platform::shell::Context& ctx);

}  // namespace kavrilo::app
