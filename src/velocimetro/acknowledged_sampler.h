#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/http/bulk_transfer.h"

namespace kavrilo::velocimetro {

// What an upload's peer had acknowledged, and when: once when the link first
// carried the body, and once at the phase's end. The figure is the slope
// between the two, so neither the connection's set-up nor a queue that held
// the first acknowledgements back (another transfer draining ahead of them)
// counts as transfer time. Taken on a thread of its own: the request's thread
// is inside the transfer, and the writer may be blocked on a peer that reads
// nothing.
class AcknowledgedSampler {
 public:
  struct Sample {
    platform::UploadWatch::Acknowledgement count;
    std::chrono::steady_clock::time_point at;
  };

  AcknowledgedSampler(const platform::UploadWatch& watch,
                      std::chrono::steady_clock::time_point phaseEnd);
  AcknowledgedSampler(const AcknowledgedSampler&) = delete;
  AcknowledgedSampler& operator=(const AcknowledgedSampler&) = delete;
  ~AcknowledgedSampler() { Stop(); }

  // The transfer is over: a sample not yet taken is not taken.
  void Stop();

  // After Stop. `first`: the first count past the request's head, taken
  // before the phase's end; `last`: the count at the phase's end.
  const std::optional<Sample>& first() const { return first_; }
  const std::optional<Sample>& last() const { return last_; }

 private:
  void sample(const platform::UploadWatch& watch, std::chrono::steady_clock::time_point phaseEnd);

  std::mutex mu_;
  std::condition_variable cv_;
  bool over_ = false;
  std::optional<Sample> first_;
  std::optional<Sample> last_;
  std::thread thread_;
};

}  // namespace kavrilo::velocimetro
