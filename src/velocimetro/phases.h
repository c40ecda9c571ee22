#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http/bulk_transfer.h"
#include "platform/http/http_client.h"
#include "velocimetro/result.h"
#include "velocimetro/run.h"

namespace kavrilo::velocimetro {

// What every phase of one measurement shares.
struct Session {
  const Inputs& inputs;
  const Tuning& tuning;
  const platform::BulkClient& client;      // for the download and upload requests
  const platform::HttpClient& pingClient;  // for the latency requests

  // The base URL without trailing "/" followed by `path`.
  std::string url(std::string_view path) const;
};

// The client's address as the server saw it; empty (and a warning logged)
// when it cannot be learnt.
NetworkMetadata detectAddress(const Session& session);

// The address answer's body ({"detected_ip", "x_forwarded_for", "x_real_ip"},
// other members ignored); fails with the decoder's message.
base::Outcome<NetworkMetadata> decodeAddressAnswer(std::string_view body);

struct LatencyFigures {
  double PingMs = 0;
  double JitterMs = 0;
  double PacketLossPercent = 0;
};

// The latency arithmetic: loss over the attempts, ping and population jitter
// over the round trips of the successes (whole microseconds, in ms).
LatencyFigures computeLatency(int attempts, int lost, const std::vector<base::Duration>& rtts);

// A time in whole microseconds, expressed in milliseconds.
double millisecondsOfWholeMicros(base::Duration d);

// One latency request to `url` through `client`, ending by `deadline`: the
// time until the answer's headers arrived, whatever its status; empty when no
// answer arrived. The answer's small body is read and dropped, which keeps
// the connection open for the next request. `abandon`, when set, may give
// the request up before its deadline.
std::optional<base::Duration> latencyRoundTrip(const platform::HttpClient& client, const Inputs& in,
                                               const std::string& url,
                                               platform::SteadyTime deadline,
                                               std::function<bool()> abandon = {});

// Each phase lasts its duration from the inputs and returns its figure.
LatencyFigures runLatencyPhase(const Session& session);
double runDownloadPhase(const Session& session);
double runUploadPhase(const Session& session);

// Mbps = bytes × 8 ÷ seconds ÷ 10^6; 0 for no time.
double megabitsPerSecond(std::uint64_t bytes, base::Duration elapsed);

// How often a transfer phase tells Inputs::OnSpeed its throughput so far.
inline constexpr auto kSpeedReportInterval = std::chrono::milliseconds(500);

// The user agent of the address request.
inline constexpr std::string_view kUserAgent = "Libcurl-Agent-Kavrilo-Orvante";

}  // namespace kavrilo::velocimetro
