/*
 * Puts the free functions that find and run programs behind the CommandRunner interface,
 * forwarding arguments and results unchanged.
 */
#include "platform/process/command_runner.h"

#include "platform/process/look_path.h"

namespace kavrilo::platform {

namespace {

class SystemCommandRunner final : public CommandRunner {
 public:
  base::Outcome<std::string> LookPath(std::string_view name) override {
    // The qualifier is needed: a plain LookPath would name this method and call itself without
    // end.
    return platform::LookPath(name);
  }
  base::Outcome<RunResult> Run(const std::string& program, const std::vector<std::string>& args,
                               const RunOptions& options) override {
    return platform::Run(program, args, options);
  }
};

}  // namespace

std::unique_ptr<CommandRunner> MakeCommandRunner() {
  return std::make_unique<SystemCommandRunner>();
}

}  // namespace kavrilo::platform
