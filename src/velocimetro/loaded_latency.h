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

// Sends the latency request every ping interval while a throughput phase
// runs, at fixed times whatever the round trips take: kLanes threads, each
// with a connection of its own, take every kLanes-th tick, so several
// requests may be in flight. One request at a time would sample a long round
// trip less often than a short one (the next request waits for the answer),
// and a deep queue's delay would read low. Each lane's first request only
// opens its connection and is not recorded; a lane whose request outlasts
// its next tick sends at once when it ends and skips the ticks that passed
// meanwhile. Nothing is sent from `end` on (nor at all when the phase is no
// longer than one interval), and a request under way then is cut and not
// recorded.
class LoadedLatencyProbe {
 public:
  static constexpr int kLanes = 4;

  LoadedLatencyProbe(const Session& session, platform::SteadyTime end);
  LoadedLatencyProbe(const LoadedLatencyProbe&) = delete;
  LoadedLatencyProbe& operator=(const LoadedLatencyProbe&) = delete;
  ~LoadedLatencyProbe();

  // Stops sending, gives up the requests under way (within about a second,
  // by `end` at the latest) and returns the figures. Call once, from the
  // creating thread.
  LoadedLatencyFigures Finish();

 private:
  struct Lane {
    explicit Lane(const platform::HttpClientOptions& options) : client(options) {}
    platform::HttpClient client;
    std::vector<base::Duration> rtts;  // the lane's thread's until it is joined
  };

  void probe(const Session& session, Lane& lane, int index, platform::SteadyTime start,
             platform::SteadyTime end);
  bool stopped();

  std::vector<Lane> lanes_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace kavrilo::velocimetro
