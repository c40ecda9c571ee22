#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "base/time.h"
#include "platform/http/http_client.h"
#include "velocimetro/phases.h"

namespace kavrilo::velocimetro {

struct LoadedLatencyFigures {
  double MedianMs = 0;
  double P90Ms = 0;
};

// Median (the mean of the middle two for an even count) and 90th percentile
// (nearest rank) of the round trips, each in whole microseconds expressed in
// milliseconds; zeros without a round trip.
LoadedLatencyFigures computeLoadedLatency(std::vector<base::Duration> rtts);

// Sends the latency request every ping interval on a connection of its own
// while a throughput phase runs, on a thread of its own. The first request
// only opens the connection and is not recorded; it is left out too when the
// phase is no longer than one interval. Nothing is sent from `end` on, and a
// request under way then is cut and not recorded.
class LoadedLatencyProbe {
 public:
  LoadedLatencyProbe(const Session& session, platform::SteadyTime end);
  LoadedLatencyProbe(const LoadedLatencyProbe&) = delete;
  LoadedLatencyProbe& operator=(const LoadedLatencyProbe&) = delete;
  ~LoadedLatencyProbe();

  // Stops sending, gives up a request under way (within about a second, by
  // `end` at the latest) and returns the figures. Call once, from the
  // creating thread.
  LoadedLatencyFigures Finish();

 private:
  void probe(const Session& session, platform::SteadyTime end);

  platform::HttpClient client_;
  std::vector<base::Duration> rtts_;  // the probe thread's until it is joined
  std::mutex mu_;
  std::condition_variable cv_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace kavrilo::velocimetro
