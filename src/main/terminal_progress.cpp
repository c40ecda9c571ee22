/*
 * Shows the steps of a run either as plain log lines or, on a terminal, as one line that is erased
 * and drawn again in place. Progress records set the running step, its banner and its start time,
 * details add to it, and a ticker thread redraws it every second; all of them share that state
 * under one mutex. Log lines come back in through WriteLogLine, which takes the same mutex, so
 * nothing here may log while holding it. The writer and the width function run with the mutex held
 * and must not call back into this object.
 */
#include "main/terminal_progress.h"

#include <cmath>

#include "base/gofmt.h"
#include "base/log.h"
#include "base/terminal_text.h"
#include "diagnostics/steps.h"

namespace kavrilo::app {

namespace {

constexpr const char* kEraseLine = "\r\033[K";
constexpr int kStepCount = static_cast<int>(diagnostics::kSteps.size());

// "--- [Etapa 2] Executando Diagnóstico de Rede Abrangente ---" gives
// "Executando Diagnóstico de Rede Abrangente".
std::string_view titleOf(std::string_view banner) {
  // Each part is cut only when present, so a banner without dashes or a bracketed number passes
  // through unchanged.
  if (banner.starts_with("--- ")) banner.remove_prefix(4);
  if (banner.starts_with("[")) {
    const auto close = banner.find("] ");
    if (close != std::string_view::npos) banner.remove_prefix(close + 2);
  }
  if (banner.ends_with(" ---")) banner.remove_suffix(4);
  return banner;
}

int stepNumberOf(std::string_view id) {
  for (const auto& step : diagnostics::kSteps) {
    if (step.id == id) return step.number;
  }
  // The same value running_ has between steps, so a record with an unknown id never draws a live
  // line.
  return -1;
}

}  // namespace

std::string LiveStepLine(int stepNumber, std::string_view banner, long elapsedSeconds,
                         const diagnostics::ProgressDetail& detail, std::size_t columns) {
  // Step numbers count from 0 and the display from 1: step 2 of 8 reads "Etapa 3/8".
  std::string line = base::gofmt::sprintf("Etapa %d/%d · %s · %ds", stepNumber + 1, kStepCount,
                                          std::string(titleOf(banner)), elapsedSeconds);
  if (!detail.Detail.empty()) line += " · " + detail.Detail;
  // A negative speed means that none was measured.
  if (detail.Mbps >= 0 && std::isfinite(detail.Mbps)) {
    line += base::gofmt::sprintf(" · %.1f Mbps", detail.Mbps);
  }
  // One column is left free: a line that fills the last column makes some
  // terminals wrap before the next erase.
  const std::size_t limit = columns > 1 ? columns - 1 : std::string::npos;
  // Cut after escaping, by code points: 21 columns leave 20, the last of them the ellipsis.
  return base::TerminalSafe(line, base::LineBreaks::kEscape, limit);
}

TerminalProgress::TerminalProgress(bool live, diagnostics::StepSelection selection, Writer write,
                                   std::function<std::size_t()> columns)
    : live_(live),
      selection_(std::move(selection)),
      write_(std::move(write)),
      columns_(std::move(columns)) {}

TerminalProgress::~TerminalProgress() {
  Stop();
  std::thread ticker;
  {
    const std::lock_guard lock(mutex_);
    // Taken out under the lock but joined without it, because tick needs the mutex to see stopped_
    // and return.
    ticker.swap(ticker_);
  }
  if (ticker.joinable()) ticker.join();
}

void TerminalProgress::tick() {
  std::unique_lock lock(mutex_);
  while (!stopped_) {
    wake_.wait_for(lock, std::chrono::seconds(1));
    // The wait releases the mutex, so Stop may have run or the step ended meanwhile; both are
    // checked again before drawing.
    if (!stopped_ && running_ >= 0) write_(kEraseLine + lineLocked());
  }
}

// The caller holds mutex_.
std::string TerminalProgress::lineLocked() const {
  const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - started_);
  return LiveStepLine(running_, banner_, static_cast<long>(elapsed.count()), detail_,
                      columns_ ? columns_() : 0);
}

void TerminalProgress::OnProgress(const diagnostics::Progress& p) {
  const int number = stepNumberOf(p.StepID);
  // An empty selection means every step, so nothing counts as skipped then.
  const bool skipped = p.Status == diagnostics::kStatusDone && number >= 0 && !selection_.empty() &&
                       !selection_.contains(number);
  {
    const std::lock_guard lock(mutex_);
    if (p.Status == diagnostics::kStatusRunning && live_ && !stopped_) {
      // Started with the first step, not before: whoever blocks signals for
      // the run does so before any thread of it exists.
      if (!ticker_.joinable()) ticker_ = std::thread([this] { tick(); });
      running_ = number;
      banner_ = p.Message;
      started_ = Clock::now();
      detail_ = {};
    } else if (p.Status == diagnostics::kStatusDone) {
      // Cleared before the final log line is written, or WriteLogLine would draw the finished step
      // again below it.
      running_ = -1;
    }
  }
  // Logged outside the lock: the log sink takes it to redraw.
  if (skipped) {
    base::Logf("%s ignorada", p.Message);
  } else if (p.Status == diagnostics::kStatusDone) {
    base::Logf("%s %s (%d ms)", p.Message, p.Status, p.DurationMs);
  } else if (!live_) {
    // On a terminal the live line says it.
    base::Logf("%s %s", p.Message, p.Status);
  } else {
    const std::lock_guard lock(mutex_);
    if (running_ >= 0 && !stopped_) write_(kEraseLine + lineLocked());
  }
}

void TerminalProgress::OnDetail(const diagnostics::ProgressDetail& detail) {
  if (!live_) return;
  const std::lock_guard lock(mutex_);
  // Probes may report late or for another step; such details must not change the line on show.
  if (stopped_ || running_ < 0 || stepNumberOf(detail.StepID) != running_) return;
  detail_ = detail;
  write_(kEraseLine + lineLocked());
}

void TerminalProgress::Stop() {
  const std::lock_guard lock(mutex_);
  if (live_ && !stopped_) write_(kEraseLine);
  stopped_ = true;
  running_ = -1;
  wake_.notify_all();
}

void TerminalProgress::WriteLogLine(std::string_view line) {
  const std::lock_guard lock(mutex_);
  // Erasure, log line and redrawn step go out in a single write, so no other output of this object
  // lands between them.
  std::string out = live_ ? kEraseLine : "";
  out += line;
  out += '\n';
  if (running_ >= 0 && !stopped_) out += lineLocked();
  write_(out);
}

}  // namespace kavrilo::app
