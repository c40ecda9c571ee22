#include <cmath>
#include <optional>
#include <thread>
#include <utility>

#include "velocimetro/phases.h"
#include "velocimetro/request.h"

namespace kavrilo::velocimetro {

namespace {

using Clock = std::chrono::steady_clock;

// A latency answer's body is read and dropped, so that its connection stays
// open for the next request; a longer body is cut off at this size (which
// costs the connection, not the sample).
constexpr std::size_t kMaxPingBodyBytes = 64 * 1024;

}  // namespace

double millisecondsOfWholeMicros(base::Duration d) {
  return static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(d).count()) /
         1000.0;
}

LatencyFigures computeLatency(int attempts, int lost, const std::vector<base::Duration>& rtts) {
  if (attempts == 0) return {.PacketLossPercent = 100};
  LatencyFigures out;
  out.PacketLossPercent = static_cast<double>(lost) / attempts * 100;
  if (rtts.empty()) return out;

  base::Duration sum{};
  for (base::Duration rtt : rtts) sum += rtt;
  const auto n = static_cast<int64_t>(rtts.size());
  out.PingMs = millisecondsOfWholeMicros(sum / n);
  double squares = 0;
  for (base::Duration rtt : rtts) {
    const double diff = millisecondsOfWholeMicros(rtt) - out.PingMs;
    squares += diff * diff;
  }
  out.JitterMs = std::sqrt(squares / static_cast<double>(n));
  return out;
}

// One latency request. The round trip ends when the answer's headers are in;
// the body is read to its end (and dropped) only to keep the connection.
// Empty when no answer arrived.
std::optional<base::Duration> latencyRoundTrip(const platform::HttpClient& client, const Inputs& in,
                                               const std::string& url,
                                               platform::SteadyTime deadline,
                                               std::function<bool()> abandon) {
  const auto sent = Clock::now();
  auto [made, makeErr] = NewRequest(deadline, "GET", url, in.SessionID, in.Token);
  if (makeErr) return std::nullopt;
  Clock::time_point answered;
  const platform::HttpRequest request{
      .method = made.method,
      .url = made.url,
      .headers = made.headers,
      .onHeaders =
          [&answered](const platform::HttpResponse&) {
            answered = Clock::now();
            return platform::BodyReading::kContinue;
          },
      .onBodyChunk = [](std::string_view) { return platform::BodyReading::kContinue; },
      .maxBodyBytes = kMaxPingBodyBytes,
      .deadline = deadline,
      .abandon = std::move(abandon)};
  if (auto [response, err] = client.Do(request); err) return std::nullopt;
  return answered - sent;
}

// Ticks fall every interval from the start of the phase. A request never
// overlaps the next: ticks that fire while one is under way are held as one
// (the rest are dropped) and that one starts the next request at once. A
// request still under way when the phase ends is cut there and not counted:
// its outcome is unknown, and counting it lost would invent a loss.
// Before the clock starts, one unrecorded request opens the connection that
// every tick then uses, so no sample carries name resolution, connection or
// TLS set-up (or a server's slow first answer on a new connection). It may
// take at most the phase's duration, and is left out when no tick will fall.
LatencyFigures runLatencyPhase(const Session& session) {
  const Inputs& in = session.inputs;
  const base::Duration interval = session.tuning.pingInterval;
  const std::string url = session.url("/api/v1/speedtest?phase=ping");
  // The first tick falls one interval in: a shorter phase sends nothing.
  if (in.PingDuration > interval) {
    latencyRoundTrip(session.pingClient, in, url, Clock::now() + in.PingDuration);
  }

  const auto start = Clock::now();
  const auto end = start + in.PingDuration;

  int attempts = 0;
  int lost = 0;
  std::vector<base::Duration> rtts;
  int64_t lastTick = 0;  // index of the newest tick taken or dropped
  while (true) {
    const auto now = Clock::now();
    const int64_t fired = (now - start) / interval;
    if (fired <= lastTick) {
      const auto next = start + (lastTick + 1) * interval;
      if (next >= end) {
        std::this_thread::sleep_until(end);
        break;
      }
      std::this_thread::sleep_until(next);
      continue;
    }
    if (now >= end) break;
    lastTick = fired;

    ++attempts;
    if (auto rtt = latencyRoundTrip(session.pingClient, in, url, end)) {
      rtts.push_back(*rtt);
    } else if (Clock::now() >= end) {
      --attempts;
      break;
    } else {
      ++lost;
    }
  }
  return computeLatency(attempts, lost, rtts);
}

}  // namespace kavrilo::velocimetro
