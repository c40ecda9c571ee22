#include "velocimetro/loaded_latency.h"

#include <algorithm>

namespace kavrilo::velocimetro {

LoadedLatencyFigures computeLoadedLatency(std::vector<base::Duration> rtts) {
  if (rtts.empty()) return {};
  std::sort(rtts.begin(), rtts.end());
  const std::size_t n = rtts.size();
  LoadedLatencyFigures out;
  out.MedianMs =
      n % 2 == 1
          ? millisecondsOfWholeMicros(rtts[n / 2])
          : (millisecondsOfWholeMicros(rtts[n / 2 - 1]) + millisecondsOfWholeMicros(rtts[n / 2])) /
                2;
  const std::size_t rank = (n * 9 + 9) / 10;  // ceil(0.9 × n), at least 1
  out.P90Ms = millisecondsOfWholeMicros(rtts[rank - 1]);
  return out;
}

LoadedLatencyProbe::LoadedLatencyProbe(const Session& session, platform::SteadyTime end) {
  const auto start = std::chrono::steady_clock::now();
  // Without a tick inside the phase, even the opening requests are left out.
  if (end - start <= session.tuning.pingInterval) return;
  lanes_.reserve(kLanes);
  for (int i = 0; i < kLanes; ++i) lanes_.emplace_back(session.pingClient.options());
  threads_.reserve(kLanes);
  for (int i = 0; i < kLanes; ++i) {
    threads_.emplace_back([this, &session, i, start, end] {
      probe(session, lanes_[static_cast<std::size_t>(i)], i, start, end);
    });
  }
}

LoadedLatencyProbe::~LoadedLatencyProbe() {
  if (!threads_.empty()) Finish();
}

LoadedLatencyFigures LoadedLatencyProbe::Finish() {
  {
    std::lock_guard lock(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  for (std::thread& t : threads_) t.join();
  threads_.clear();
  std::vector<base::Duration> rtts;
  for (const Lane& lane : lanes_) rtts.insert(rtts.end(), lane.rtts.begin(), lane.rtts.end());
  return computeLoadedLatency(std::move(rtts));
}

bool LoadedLatencyProbe::stopped() {
  std::lock_guard lock(mu_);
  return stop_;
}

// Lane `index` takes ticks index + 1, index + 1 + kLanes, ... counted in
// intervals from `start`.
void LoadedLatencyProbe::probe(const Session& session, Lane& lane, int index,
                               platform::SteadyTime start, platform::SteadyTime end) {
  const Inputs& in = session.inputs;
  const std::string url = session.url("/api/v1/speedtest?phase=ping");
  const base::Duration interval = session.tuning.pingInterval;
  const base::Duration period = interval * kLanes;
  // Finish gives a round trip under way up at once: the phase it measures has
  // ended, however long a stalled answer would still have until `end`.
  const auto abandon = [this] { return stopped(); };
  latencyRoundTrip(lane.client, in, url, end, abandon);
  auto next = start + interval * (index + 1);
  while (true) {
    {
      std::unique_lock lock(mu_);
      if (cv_.wait_until(lock, std::min(next, end), [this] { return stop_; })) return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= end) return;
    if (now < next) continue;
    if (auto rtt = latencyRoundTrip(lane.client, in, url, end, abandon)) lane.rtts.push_back(*rtt);
    // The lane's next tick after this one; a tick that passed during the
    // request is taken at once, and the ones before it are dropped.
    next += period;
    const auto after = std::chrono::steady_clock::now();
    if (next < after) next += (after - next) / period * period;
  }
}

}  // namespace kavrilo::velocimetro
