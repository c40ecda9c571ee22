#pragma once

#include <string>

#include "base/error.h"
#include "diagnostics/progress.h"
#include "platform/shell/shell.h"

namespace kavrilo::app {

// What the controller needs from whoever shows it: the window, or the
// command line without one. Every method may be called from any thread.
class Shell {
 public:
  virtual ~Shell() = default;

  // The events "progress_update", "upload_status" and "update_available".
  virtual void EmitProgress(const diagnostics::Progress& progress) = 0;
  virtual void EmitUploadStatus(const std::string& text) = 0;
  virtual void EmitUpdateAvailable(const std::string& latestVersion) = 0;

  // Shows a message dialog and waits until the user answers; returns the
  // chosen button's label, or an error when the dialog cannot be shown.
  virtual base::Outcome<std::string> ShowDialog(const platform::shell::MessageDialog& dialog) = 0;

  // Ends the application.
  virtual void Quit() = 0;
};

}  // namespace kavrilo::app
