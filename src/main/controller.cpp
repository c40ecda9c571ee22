/*
 * Fills the callable parts left empty with the real ones, so that the controller's methods can
 * call them without a check; those already set are kept. `analyze` gets no default here and must
 * be set before a run.
 */
#include "main/controller.h"

#include <cstdio>
#include <utility>

#include "selfupdater/install.h"

namespace kavrilo::app {

namespace {

void writeStdout(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  // Flushed at once so that a line shows before the slow step it announces, even through a pipe.
  std::fflush(stdout);
}

}  // namespace

Controller::Controller(ControllerParts parts, Shell& shell)
    : parts_(std::move(parts)), shell_(shell) {
  if (!parts_.printOut) parts_.printOut = writeStdout;
  if (!parts_.uploadSleep) parts_.uploadSleep = report::SleepFor;
  if (!parts_.checkForUpdate) {
    parts_.checkForUpdate = [](std::string_view baseURL) {
      return selfupdater::CheckForUpdate(baseURL);
    };
  }
  if (!parts_.applyUpdate) {
    // The download may take minutes: the page shows how far it has got.
    parts_.applyUpdate = [this](std::string_view baseURL, std::string_view kind) {
      return selfupdater::ApplyUpdate(baseURL, kind, {.onProgress = [this](std::size_t received) {
                                        shell_.EmitUpdateProgress(received);
                                      }});
    };
  }
  if (!parts_.env) parts_.env = config::ProcessEnv;
}

}  // namespace kavrilo::app
