#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "diagnostics/progress.h"
#include "diagnostics/progress_detail.h"
#include "diagnostics/run_config.h"

namespace kavrilo::app {

// The line a terminal shows for the step under way: "Etapa 3/8", the step's
// title, the whole seconds since it started and, when a probe said so, what
// it is doing and the speed it measures, cut to `columns` code points (0: no
// cut) so that it never wraps.
std::string LiveStepLine(int stepNumber, std::string_view banner, long elapsedSeconds,
                         const diagnostics::ProgressDetail& detail, std::size_t columns);

// The progress of a command-line run on standard error. Not live (a pipe or
// a file): one log line per record, "<banner> Executando..." and
// "<banner> OK (<ms> ms)", and "<banner> ignorada" for a step left out of the
// selection. Live (a terminal): the running step has one line that redraws
// itself every second and whenever a detail arrives, and becomes the step's
// "OK" log line when it ends; log lines printed meanwhile go above it. Safe
// from any thread.
class TerminalProgress {
 public:
  using Writer = std::function<void(std::string_view)>;
  using Clock = std::chrono::steady_clock;

  // `write` receives raw terminal output (the live line and its erasures);
  // `columns` gives the terminal's width at each redraw (0: unknown).
  TerminalProgress(bool live, diagnostics::StepSelection selection, Writer write,
                   std::function<std::size_t()> columns);
  TerminalProgress(const TerminalProgress&) = delete;
  TerminalProgress& operator=(const TerminalProgress&) = delete;
  ~TerminalProgress();

  void OnProgress(const diagnostics::Progress& progress);
  void OnDetail(const diagnostics::ProgressDetail& detail);
  // Erases the live line for good, before a last message.
  void Stop();

  // For a live progress: the log sink that prints a log line above the
  // running step's line. The caller installs it (base::SetLogSink).
  void WriteLogLine(std::string_view line);

 private:
  void tick();
  std::string lineLocked() const;

  const bool live_;
  const diagnostics::StepSelection selection_;
  const Writer write_;
  const std::function<std::size_t()> columns_;

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopped_ = false;
  int running_ = -1;  // the step under way, or -1
  std::string banner_;
  Clock::time_point started_;
  diagnostics::ProgressDetail detail_;
  std::thread ticker_;
};

}  // namespace kavrilo::app
