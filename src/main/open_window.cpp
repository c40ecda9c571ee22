// The window's whole life, kept apart from the rest of the controller so
// that only the executables that open a window link the window shell.
#include <cstdio>

#include "base/log.h"
#include "main/app.h"
#include "platform/fs/executable_path.h"
#include "platform/process/process_end.h"

namespace kavrilo::app {

int App::OpenWindow(bool automation, const std::vector<std::string>& args) {
  // Asked before any update can replace the file: afterwards the running
  // image's link names the replaced file as deleted.
  auto [executable, pathErr] = platform::ExecutablePath();
  if (auto err = platform::shell::Run(WindowOptions(automation))) {
    std::fprintf(stderr, "Error: %s\n", err.message().c_str());
    return 1;
  }
  if (shell_.Restarting()) {
    if (pathErr) {
      base::Logf("GUI ERRO: Falha ao reiniciar a aplicação: %v", pathErr);
      platform::EndProcess(1);
    }
    base::LogLine("GUI: Reiniciando com a versão instalada...");
    const std::string why = platform::RestartProcess(executable, args);
    base::Logf("GUI ERRO: Falha ao reiniciar a aplicação: %s", why);
    platform::EndProcess(1);
  }
  platform::EndProcess(0);
}

}  // namespace kavrilo::app
