#include <cmath>
#include <thread>

#include "velocimetro/phases.h"
#include "velocimetro/request.h"

namespace kavrilo::velocimetro {

namespace {

using Clock = std::chrono::steady_clock;

// A latency answer's body is never read; this only bounds a server that sends
// one after announcing none.
constexpr std::size_t kMaxPingBodyBytes = 4096;

double millisecondsOfWholeMicros(base::Duration d) {
  return static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(d).count()) /
         1000.0;
}

}  // namespace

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

// Ticks fall every interval from the start of the phase. A request never
// overlaps the next: ticks that fire while one is under way are held as one
// (the rest are dropped) and that one starts the next request at once. A
// request still under way when the phase ends is cut there and not counted:
// its outcome is unknown, and counting it lost would invent a loss.
LatencyFigures runLatencyPhase(const Session& session) {
  const Inputs& in = session.inputs;
  const base::Duration interval = session.tuning.pingInterval;
  const auto start = Clock::now();
  const auto end = start + in.PingDuration;
  const std::string url = session.url("/api/v1/speedtest?phase=ping");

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
    const auto sent = Clock::now();
    auto [made, makeErr] = NewRequest(end, "GET", url, in.SessionID, in.Token);
    if (makeErr) {
      ++lost;
      continue;
    }
    Clock::time_point answered;
    const platform::HttpRequest request{
        .method = made.method,
        .url = made.url,
        .headers = made.headers,
        .onHeaders =
            [&answered](const platform::HttpResponse& head) {
              answered = Clock::now();
              // An answer without a body ends by itself and leaves its
              // connection open for the next request; cutting one short would
              // close it, and every round trip would pay a new handshake.
              const bool noBody = head.statusCode == 204 || head.statusCode == 304 ||
                                  head.header("Content-Length") == "0";
              return noBody ? platform::BodyReading::kContinue : platform::BodyReading::kEnough;
            },
        .maxBodyBytes = kMaxPingBodyBytes,
        .deadline = end};
    if (auto [response, err] = session.pingClient.Do(request); !err) {
      rtts.push_back(answered - sent);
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
