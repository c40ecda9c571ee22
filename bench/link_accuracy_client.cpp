// The client half of bench/link_accuracy: one velocimetro measurement and one
// download and upload of the public speed test against the development
// server, printed as one line of figures for the script to compare with the
// shaped link's ceiling.
//
//   link_accuracy_client VELOCIMETRO_BASE_URL SPEEDTEST_DIRECTORY_URL SECONDS
//
// Prints "velocimetro_down velocimetro_up public_down public_up ping_ms
// loaded_down_ms loaded_up_ms loaded_down_p90_ms loaded_up_p90_ms" (rates in
// Mbit/s).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/log.h"
#include "platform/http/http_client.h"
#include "platform/speedtest/bulk_transfer.h"
#include "velocimetro/run.h"

int main(int argc, char** argv) {
  using namespace kavrilo;
  if (argc != 4 || std::atof(argv[3]) <= 0) {
    std::fprintf(stderr,
                 "usage: link_accuracy_client VELOCIMETRO_BASE_URL SPEEDTEST_DIRECTORY_URL "
                 "SECONDS\n");
    return 2;
  }
  platform::InitHttp();
  // Warnings go to standard error, where the script keeps them for a failed
  // measurement; standard output is the one line of figures.
  base::SetLogSink([](std::string_view line) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  });
  const auto phase =
      std::chrono::duration_cast<base::Duration>(std::chrono::duration<double>(std::atof(argv[3])));

  const velocimetro::Inputs inputs{.BaseURL = argv[1],
                                   .SessionID = "bench",
                                   .PingDuration = phase,
                                   .DownloadDuration = phase,
                                   .UploadDuration = phase};
  const auto [speed, err] = velocimetro::Run(inputs);
  if (err) std::fprintf(stderr, "velocimetro: %s\n", err.message().c_str());

  const std::string directory = argv[2];
  const platform::speedtest::BulkOptions options{.duration = phase, .userAgent = "bench"};
  const auto rate = [](const platform::speedtest::BulkCount& c) {
    const double seconds = std::chrono::duration<double>(c.elapsed).count();
    return seconds > 0 ? static_cast<double>(c.bytes) * 8 / seconds / 1e6 : 0.0;
  };
  const double publicDown = rate(platform::speedtest::DownloadFor(directory, options));
  const double publicUp = rate(platform::speedtest::UploadFor(directory + "upload.php", options));

  std::printf("%.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f\n", speed.DownloadMbps,
              speed.UploadMbps, publicDown, publicUp, speed.PingMs, speed.LoadedLatencyDownloadMs,
              speed.LoadedLatencyUploadMs, speed.LoadedLatencyDownloadP90Ms,
              speed.LoadedLatencyUploadP90Ms);
  return 0;
}
