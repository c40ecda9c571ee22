#include "velocimetro/phases.h"
#include "velocimetro/request.h"

namespace kavrilo::velocimetro {

// The body is counted and dropped inside the transfer, which ends at the
// phase deadline by itself; the body error that the deadline causes is the
// normal end of the phase, so only a missing answer fails it.
double runDownloadPhase(const Session& session) {
  const Inputs& in = session.inputs;
  const auto deadline = std::chrono::steady_clock::now() + in.DownloadDuration;
  auto [request, makeErr] = NewRequest(
      deadline, "GET", session.url("/api/v1/speedtest?phase=download"), in.SessionID, in.Token);
  if (makeErr) return 0;

  const auto start = std::chrono::steady_clock::now();
  if (in.OnSpeed) {
    request.onBodyProgress = [&in, start,
                              next = start + kSpeedReportInterval](std::uint64_t received) mutable {
      const auto now = std::chrono::steady_clock::now();
      if (now < next) return;
      next = now + kSpeedReportInterval;
      in.OnSpeed("download", megabitsPerSecond(received, now - start));
    };
  }
  auto [response, err] = doWithRetry(session.client, request, in.Progress, session.tuning.retry);
  if (err) return 0;
  return megabitsPerSecond(response.bodyBytes, std::chrono::steady_clock::now() - start);
}

}  // namespace kavrilo::velocimetro
