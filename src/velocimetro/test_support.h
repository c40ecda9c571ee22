#pragma once

#include <thread>
#include <vector>

#include "velocimetro/progress_update.h"

namespace kavrilo::velocimetro {

// Takes every update of a progress queue on a thread of its own until the
// queue is closed, as a measurement's consumer must.
class ProgressDrain {
 public:
  ProgressDrain()
      : thread_([this] {
          while (auto update = queue_.Receive()) updates_.push_back(*update);
        }) {}
  ~ProgressDrain() { finish(); }

  ProgressQueue* queue() { return &queue_; }

  // Closes the queue unless `alreadyClosed`, waits for the reader and returns
  // what it took.
  const std::vector<ProgressUpdate>& finish(bool alreadyClosed = true) {
    if (thread_.joinable()) {
      if (!alreadyClosed) queue_.Close();
      thread_.join();
    }
    return updates_;
  }

 private:
  ProgressQueue queue_;
  std::vector<ProgressUpdate> updates_;
  std::thread thread_;
};

}  // namespace kavrilo::velocimetro
