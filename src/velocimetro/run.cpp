/*
 * Runs one measurement from start to end on the calling thread and gathers the figures of its
 * phases in one Result. The phases share a Session built from the inputs, the tuning and two HTTP
 * clients. The latency figures are kept beyond their own phase, because the idle-link wait before
 * each transfer takes them as input. Each transfer then runs between the construction of a latency
 * probe and its Finish.
 */
#include "velocimetro/run.h"

#include "velocimetro/idle_link.h"
#include "velocimetro/loaded_latency.h"
#include "velocimetro/phases.h"

namespace kavrilo::velocimetro {

namespace {

// Send blocks until the reader has taken the update, so a given queue needs a reader on another
// thread or the measurement stalls here.
void announce(const Inputs& inputs, std::string phase, std::string message) {
  if (inputs.Progress != nullptr) {
    inputs.Progress->Send({.Phase = std::move(phase), .Message = std::move(message)});
  }
}

}  // namespace

std::string Session::url(std::string_view path) const {
  std::string_view base = inputs.BaseURL;
  while (base.ends_with('/')) base.remove_suffix(1);
  std::string out(base);
  out += path;
  return out;
}

base::Outcome<Result> Run(const Inputs& inputs, const Tuning& tuning) {
  const auto start = std::chrono::steady_clock::now();
  // With phases of 5, 10 and 10 s and the default grace of 20 s, the limit is 45 s.
  const base::Duration requestLimit =
      inputs.PingDuration + inputs.DownloadDuration + inputs.UploadDuration + tuning.clientGrace;
  const platform::BulkClient client(requestLimit);
  const platform::HttpClient pingClient({.timeout = requestLimit});
  const Session session{
      .inputs = inputs, .tuning = tuning, .client = client, .pingClient = pingClient};
  Result result;

  announce(inputs, "init", "Identificando IP de conexão...");
  result.Metadata = detectAddress(session);

  announce(inputs, "ping", "Iniciando medição de latência...");
  const LatencyFigures latency = runLatencyPhase(session);
  result.PingMs = latency.PingMs;
  result.JitterMs = latency.JitterMs;
  result.PacketLossPercent = latency.PacketLossPercent;

  announce(inputs, "download", "Iniciando medição de download...");
  {
    awaitIdleLink(session, latency);
    // The probe's end is reckoned after the idle wait, so that wait takes nothing from its time.
    LoadedLatencyProbe probe(session, std::chrono::steady_clock::now() + inputs.DownloadDuration);
    result.DownloadMbps = runDownloadPhase(session);
    const LoadedLatencyFigures loaded = probe.Finish();
    result.LoadedLatencyDownloadMs = loaded.MedianMs;
    result.LoadedLatencyDownloadP90Ms = loaded.P90Ms;
  }

  announce(inputs, "upload", "Iniciando medição de upload...");
  {
    awaitIdleLink(session, latency);
    LoadedLatencyProbe probe(session, std::chrono::steady_clock::now() + inputs.UploadDuration);
    result.UploadMbps = runUploadPhase(session);
    const LoadedLatencyFigures loaded = probe.Finish();
    result.LoadedLatencyUploadMs = loaded.MedianMs;
    result.LoadedLatencyUploadP90Ms = loaded.P90Ms;
  }

  // Closing comes after the last phase, since a transfer's retries also send on this queue; it
  // ends the reader's loop.
  if (inputs.Progress != nullptr) inputs.Progress->Close();
  result.TotalDuration = std::chrono::steady_clock::now() - start;
  return {std::move(result), {}};
}

double megabitsPerSecond(std::uint64_t bytes, base::Duration elapsed) {
  const double seconds = std::chrono::duration<double>(elapsed).count();
  // A zero or negative time gives 0 rather than a division by zero; 1,000,000 bytes in 0.5 s give
  // 16.
  if (seconds <= 0) return 0;
  return static_cast<double>(bytes) * 8 / seconds / 1e6;
}

}  // namespace kavrilo::velocimetro
