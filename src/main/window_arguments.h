#pragma once

#include <string>
#include <vector>

#include "base/error.h"

namespace kavrilo::app {

// What the window executable was asked for: `kavrilo-window` opens the
// window, `--automation` lets a WebDriver session drive it (tests only), and
// `version` prints the client's version and ends, as `kavrilo version` does,
// without opening anything (an update asks a downloaded window this before
// it takes the old one's place).
struct WindowArguments {
  bool automation = false;
  bool version = false;
};

// `args` without the program name. Anything else fails with the message the
// window prints.
base::Outcome<WindowArguments> ParseWindowArguments(const std::vector<std::string>& args);

// Writes "<ClientVersion>\n" to standard output; the exit status: 0, or 1
// when it could not be written.
int PrintClientVersion();

}  // namespace kavrilo::app
