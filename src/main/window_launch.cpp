#include "main/window_launch.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "main/help_text.h"
#include "platform/fs/executable_path.h"
#include "platform/process/process_end.h"

namespace kavrilo::app {

int StartWindowExecutable(int argc, char** argv) {
  // Over SSH or on a server there is nothing to open the window on; the
  // command line does the same job there.
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((x11 == nullptr || *x11 == '\0') && (wayland == nullptr || *wayland == '\0')) {
    std::fprintf(stderr, "Error: %s", NoDisplayHint().c_str());
    return 1;
  }
  auto [self, err] = platform::ExecutablePath();
  if (err) {
    std::fprintf(stderr, "Error: não foi possível localizar a janela: %s\n", err.message().c_str());
    return 1;
  }
  // Beside the running executable, not on PATH: the window must be the one
  // installed and updated with this client.
  const std::string window =
      (std::filesystem::path(self).parent_path() / kWindowExecutable).string();
  std::vector<std::string> args{window};
  args.insert(args.end(), argv + 1, argv + argc);
  const std::string why = platform::RestartProcess(window, args);
  std::fprintf(stderr, "Error: não foi possível abrir a janela: %s\n", why.c_str());
  return 1;
}

}  // namespace kavrilo::app
