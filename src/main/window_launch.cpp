#include "main/window_launch.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/fs/executable_path.h"
#include "platform/process/process_end.h"

namespace kavrilo::app {

int StartWindowExecutable(int argc, char** argv) {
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
