#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "base/time.h"
#include "platform/speedtest/easy_request.h"

namespace kavrilo::platform::speedtest {

struct LatencyProbeOptions {
  int warmUps = 0;  // answers not counted, first
  int samples = 1;  // answers counted, after the warm-ups
  base::Duration requestTimeout{};
  Clock::time_point deadline;  // nothing of the probe outlives it
  std::string userAgent;
};

// What one server's latency.txt answered.
struct LatencySamples {
  std::vector<base::Duration> samples;
  base::Error error;  // why the probe stopped short; empty when every sample came
};

// Times GET latency.txt?x=<fresh> against every URL at once. Each URL's
// requests go one after another over one kept-alive connection; a sample is
// the time from the request having been sent to the first byte of the answer,
// so a reconnection is not counted as latency. A request that fails, answers
// something other than "test=test...", or runs into its timeout ends that URL's
// probe with the error. Results are in the order of the URLs.
std::vector<LatencySamples> ProbeLatency(const std::vector<std::string>& latencyURLs,
                                         const LatencyProbeOptions& options);

// Mean of the samples.
base::Duration MeanLatency(const std::vector<base::Duration>& samples);
// Mean absolute difference of consecutive samples; 0 with fewer than two.
base::Duration Jitter(const std::vector<base::Duration>& samples);

}  // namespace kavrilo::platform::speedtest
