#include "velocimetro/idle_link.h"

#include <algorithm>
#include <chrono>

namespace kavrilo::velocimetro {

base::Duration idleRoundTripBound(const LatencyFigures& idle) {
  const double slackMs = std::max(idle.PingMs / 4, 2 * idle.JitterMs) + 2;
  return std::chrono::duration_cast<base::Duration>(
      std::chrono::duration<double, std::milli>(idle.PingMs + slackMs));
}

void awaitIdleLink(const Session& session, const LatencyFigures& idle) {
  if (idle.PingMs <= 0) return;
  const base::Duration bound = idleRoundTripBound(idle);
  const std::string url = session.url("/api/v1/speedtest?phase=ping");
  const auto limit = std::chrono::steady_clock::now() + session.tuning.idleWaitLimit;
  while (std::chrono::steady_clock::now() < limit) {
    const auto rtt = latencyRoundTrip(session.pingClient, session.inputs, url, limit);
    if (!rtt || *rtt <= bound) return;
  }
}

}  // namespace kavrilo::velocimetro
