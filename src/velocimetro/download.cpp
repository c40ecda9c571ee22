#include "velocimetro/phases.h"
#include "velocimetro/request.h"

namespace kavrilo::velocimetro {

// The body is counted and dropped inside the transfer, which ends at the
// phase deadline by itself; the body error that the deadline causes is the
// normal end of the phase, so only a missing answer fails it.
// The clock runs from the first body bytes of the answer: connecting, sending
// the request and the server's first answer on a new connection are not
// transfer, and on a long round trip they would be a few per cent of the
// phase. A busy server's waits before that exchange still count. A body that
// came in one piece leaves no span to measure after its start, so it is
// timed from the phase's start.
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
  const auto end = std::chrono::steady_clock::now();
  if (!response.bodyStarted || response.bodyBytes == response.firstBodyBytes) {
    return megabitsPerSecond(response.bodyBytes, end - start);
  }
  const base::Duration setUp = *response.bodyStarted - response.started;
  return megabitsPerSecond(response.bodyBytes - response.firstBodyBytes, end - start - setUp);
}

}  // namespace kavrilo::velocimetro
