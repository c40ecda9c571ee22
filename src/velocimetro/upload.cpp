#include <algorithm>
#include <array>
#include <thread>

#include "base/log.h"
#include "base/random.h"
#include "velocimetro/acknowledged_sampler.h"
#include "velocimetro/body_pipe.h"
#include "velocimetro/phases.h"
#include "velocimetro/request.h"

namespace kavrilo::velocimetro {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kPayloadBytes = 64 * 1024;

// Each write hands over the payload this many times (256 TiB), more than any
// phase sends: the phase's end withdraws what is left of it. So the threads
// meet when the body starts and when it ends, and the request never waits
// for the writer to be woken between two writes, which on a busy machine
// would cost more of the rate the shorter the writes were.
constexpr std::size_t kPayloadRepeats = std::size_t{1} << 32;

}  // namespace

// The request runs on this thread and pulls its body from a pipe that one
// writer thread feeds with the same random buffer again and again. The writer
// alone counts the bytes, and the count is read after it has been joined.
// Bytes written are not yet bytes uploaded: the send buffers of a slow uplink
// hold seconds of them when the phase ends. So the figure is the rate at
// which the peer's TCP acknowledged them, from when the link first carried
// the body until the phase's end; only a transfer over before the phase's
// end, or a platform that cannot tell, falls back to the bytes written.
double runUploadPhase(const Session& session) {
  const Inputs& in = session.inputs;
  const auto start = Clock::now();
  const auto phaseEnd = start + in.UploadDuration;
  const auto deadline = phaseEnd + session.tuning.uploadGrace;

  auto [request, makeErr] = NewRequest(
      deadline, "POST", session.url("/api/v1/speedtest?phase=upload"), in.SessionID, in.Token);
  if (makeErr) {
    base::Logf("Upload error: %v", makeErr);
    return 0;
  }
  BodyPipe pipe;
  request.headers.emplace_back("Content-Type", "application/octet-stream");
  platform::UploadWatch watch;
  request.watch = &watch;
  request.bodySource = [&pipe, &in, &watch, start, next = start + kSpeedReportInterval](
                           char* buffer, std::size_t capacity) mutable {
    // What the peer has acknowledged so far, as the phase's figure is taken.
    if (const auto now = Clock::now(); in.OnSpeed && now >= next) {
      next = now + kSpeedReportInterval;
      if (const auto acked = watch.Acknowledged()) {
        in.OnSpeed("upload", megabitsPerSecond(acked->bytes, now - start));
      }
    }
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
      const BodyPipe::Written w =
          pipe.Write(payload, kPayloadRepeats, std::min(phaseEnd, deadline));
      written += w.taken;
      if (w.readerClosed) return;
    }
  });

  AcknowledgedSampler acknowledged(watch, phaseEnd);
  try {
    // The answer's body is read to its end and dropped inside the exchange.
    if (auto [response, err] =
            doWithRetry(session.client, request, in.Progress, session.tuning.retry);
        err) {
      base::Logf("Upload error: %v", err);
    }
  } catch (...) {
    acknowledged.Stop();
    pipe.CloseRead();
    writer.join();
    throw;
  }
  acknowledged.Stop();
  const base::Duration elapsed = std::min<base::Duration>(Clock::now() - start, in.UploadDuration);
  pipe.CloseRead();
  writer.join();
  const auto& last = acknowledged.last();
  if (!last) return megabitsPerSecond(written, elapsed);
  // The counts also hold the request's head and chunk framing, a few hundred
  // bytes: they never exceed the body by more, so the bytes written bound
  // them.
  // A busy server's retry starts a new connection, and its count from zero:
  // then only the last connection's whole count is known.
  if (const auto& first = acknowledged.first();
      first && first->count.connection == last->count.connection && first->at < last->at) {
    return megabitsPerSecond(std::min(written, last->count.bytes - first->count.bytes),
                             last->at - first->at);
  }
  return megabitsPerSecond(std::min(written, last->count.bytes), last->at - start);
}

}  // namespace kavrilo::velocimetro
