#include <array>
#include <thread>

#include "base/log.h"
#include "base/random.h"
#include "velocimetro/body_pipe.h"
#include "velocimetro/phases.h"
#include "velocimetro/request.h"

namespace kavrilo::velocimetro {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kPayloadBytes = 64 * 1024;

}  // namespace

// The request runs on this thread and pulls its body from a pipe that one
// writer thread feeds with the same random buffer again and again. The writer
// alone counts the bytes, and the count is read after it has been joined.
// Bytes written are not yet bytes uploaded: the send buffers of a slow uplink
// hold seconds of them when the phase ends. So the figure is what the peer's
// TCP had acknowledged when the phase ended, over the time until then.
double runUploadPhase(const Session& session) {
  const Inputs& in = session.inputs;
  const auto phaseEnd = Clock::now() + in.UploadDuration;
  const auto deadline = phaseEnd + session.tuning.uploadGrace;

  auto [request, makeErr] = NewRequest(
      deadline, "POST", session.url("/api/v1/speedtest?phase=upload"), in.SessionID, in.Token);
  if (makeErr) {
    base::Logf("Upload error: %v", makeErr);
    return 0;
  }
  BodyPipe pipe;
  request.headers.emplace_back("Content-Type", "application/octet-stream");
  platform::AcknowledgedUpload acknowledged{.at = phaseEnd};
  request.acknowledged = &acknowledged;
  request.bodySource = [&pipe](char* buffer, std::size_t capacity) {
    const std::size_t n = pipe.Read(buffer, capacity);
    return n == BodyPipe::kFailed ? platform::kBodyFailed : n;
  };

  std::uint64_t written = 0;
  std::thread writer([&pipe, &written, phaseEnd, deadline] {
    std::array<unsigned char, kPayloadBytes> payload{};
    if (base::Error err = base::FillRandom(payload)) {
      base::Logf("Erro gerando payload randomico: %v", err);
    }
    while (true) {
      const auto now = Clock::now();
      if (now >= phaseEnd) {
        pipe.CloseWrite(false);
        return;
      }
      if (now >= deadline) {
        pipe.CloseWrite(true);
        return;
      }
      if (!pipe.Write(payload)) return;
      written += payload.size();
    }
  });

  const auto start = Clock::now();
  try {
    // The answer's body is read to its end and dropped inside the exchange.
    if (auto [response, err] =
            doWithRetry(session.client, request, in.Progress, session.tuning.retry);
        err) {
      base::Logf("Upload error: %v", err);
    }
  } catch (...) {
    pipe.CloseRead();
    writer.join();
    throw;
  }
  const base::Duration elapsed = std::min<base::Duration>(Clock::now() - start, in.UploadDuration);
  pipe.CloseRead();
  writer.join();
  if (!acknowledged.sampledAt) return megabitsPerSecond(written, elapsed);
  // A sample from before the end (a peer that stalled and woke no callback)
  // undercounts rather than dividing its bytes by too short a time.
  const base::Duration sampled = std::max<base::Duration>(*acknowledged.sampledAt - start, elapsed);
  return megabitsPerSecond(std::min(written, acknowledged.bytes), sampled);
}

}  // namespace kavrilo::velocimetro
