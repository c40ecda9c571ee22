#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "diagnostics/progress_detail.h"

namespace kavrilo::diagnostics {

// Carries what a probe is doing to whoever watches the run, tagged with the
// step under way. Probes hold it (through Probes::detail) and report into it
// from any of their threads; the runner attaches a receiver for the length of
// a run and names each step as it starts. Without a receiver a report is
// dropped.
class DetailRelay {
 public:
  using Receiver = std::function<void(const ProgressDetail&)>;

  void Attach(Receiver receiver) {
    const std::lock_guard lock(mutex_);
    receiver_ = std::move(receiver);
    step_.clear();
  }
  void Detach() { Attach({}); }
  void BeginStep(std::string stepID) {
    const std::lock_guard lock(mutex_);
    step_ = std::move(stepID);
  }
  // Called under the relay's lock: the receiver must be quick and must not
  // report itself.
  void Report(const std::string& detail, double mbps = -1) {
    const std::lock_guard lock(mutex_);
    if (receiver_ && !step_.empty()) receiver_({step_, detail, mbps});
  }

 private:
  std::mutex mutex_;
  Receiver receiver_;
  std::string step_;
};

}  // namespace kavrilo::diagnostics
