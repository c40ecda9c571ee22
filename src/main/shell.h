#pragma once

#include <cstddef>
#include <string>

#include "base/error.h"
#include "diagnostics/progress.h"
#include "diagnostics/progress_detail.h"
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
  // The event "upload_started": the report is on its way to the server.
  virtual void EmitUploadStarted() = 0;
  virtual void EmitUpdateAvailable(const std::string& latestVersion) = 0;
  // The event "update_progress": bytes of the update downloaded so far.
  virtual void EmitUpdateProgress(std::size_t received) = 0;
  // The event "progress_detail": what the running step is doing right now.
  virtual void EmitProgressDetail(const diagnostics::ProgressDetail& detail) = 0;

  // Shows a message dialog and waits until the user answers; returns the
  // chosen button's label, or an error when the dialog cannot be shown.
  virtual base::Outcome<std::string> ShowDialog(const platform::shell::MessageDialog& dialog) = 0;

  // Ends the application after an installed update; the window restarts it
  // with the new executable, at once or, once a run has begun in it, when the
  // user asks for the restart.
  virtual void Quit() = 0;
};

}  // namespace kavrilo::app
