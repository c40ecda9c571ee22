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

LoadedLatencyProbe::LoadedLatencyProbe(const Session& session, platform::SteadyTime end)
    : client_(session.pingClient.options()),
      thread_([this, &session, end] { probe(session, end); }) {}

LoadedLatencyProbe::~LoadedLatencyProbe() {
  if (thread_.joinable()) Finish();
}

LoadedLatencyFigures LoadedLatencyProbe::Finish() {
  {
    std::lock_guard lock(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  thread_.join();
  return computeLoadedLatency(rtts_);
}

// A request that takes longer than the interval is followed by the next one
// at once, as in the latency phase.
void LoadedLatencyProbe::probe(const Session& session, platform::SteadyTime end) {
  const Inputs& in = session.inputs;
  const std::string url = session.url("/api/v1/speedtest?phase=ping");
  const base::Duration interval = session.tuning.pingInterval;
  // Without a tick inside the phase, even the opening request is left out.
  if (end - std::chrono::steady_clock::now() <= interval) return;
  // Finish gives a round trip under way up at once: the phase it measures has
  // ended, however long a stalled answer would still have until `end`.
  const auto stopped = [this] {
    std::lock_guard lock(mu_);
    return stop_;
  };
  latencyRoundTrip(client_, in, url, end, stopped);
  auto next = std::chrono::steady_clock::now() + interval;
  while (true) {
    {
      std::unique_lock lock(mu_);
      if (cv_.wait_until(lock, std::min(next, end), [this] { return stop_; })) return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= end) return;
    if (now < next) continue;
    next = std::max(next + interval, now);
    if (auto rtt = latencyRoundTrip(client_, in, url, end, stopped)) rtts_.push_back(*rtt);
  }
}

}  // namespace kavrilo::velocimetro
