// The public speed test against the loopback stand-in of its service, and
// curl against the same test server with as many connections, for comparison.
// Only 127.0.0.1 is addressed.
//
//   speedtest_bench [seconds per phase, default 10] [connections, default 4]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "devserver/speedtest/speedtest_fake.h"
#include "platform/process/command_runner.h"
#include "platform/process/look_path.h"
#include "platform/speedtest/client.h"
#include "publicspeedtest/run.h"

namespace {

using namespace kavrilo;
using Clock = std::chrono::steady_clock;

// curlRate multiplies this size by the number of transfers instead of counting received bytes, so
// the download figure holds only while it equals the length of the image the test server sends.
constexpr std::size_t kImageBytes = 31625365;  // random4000x4000.jpg
constexpr std::size_t kUploadBytes = 7000000;

// One megabit is 125000 bytes, so 12500000 bytes per second comes out as 100 Mbps.
double mbps(double bytesPerSecond) { return bytesPerSecond / 125000; }

// Runs curl with a config file of `transfers` requests, `connections` at a
// time; returns bytes per second of wall time.
double curlRate(const std::string& curl, const std::string& configText, std::size_t transfers,
                std::size_t bytesEach, int connections) {
  // The process id keeps two benchmarks running at once from overwriting each other's config.
  const std::string path = "/tmp/kavrilo-speedtest-bench-" + std::to_string(::getpid()) + ".cfg";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before curl opens it.
  std::ofstream(path) << configText;
  const auto start = Clock::now();
  auto [result, err] = platform::Run(
      curl, {"-s", "-S", "-Z", "--parallel-max", std::to_string(connections), "-K", path}, {});
  // The clock spans the whole child process, so curl's start-up counts against its rate.
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::remove(path.c_str());
  // A failed run yields 0, for which main prints ratio 0 instead of dividing by it.
  if (err || result.exitCode != 0) {
    std::fprintf(stderr, "curl failed: %s %s\n", err.message().c_str(), result.stderrText.c_str());
    return 0;
  }
  return static_cast<double>(transfers * bytesEach) / seconds;
}

std::string downloadConfig(const std::string& directory, std::size_t transfers) {
  std::string text;
  for (std::size_t i = 0; i < transfers; ++i) {
    // The next keyword starts a fresh set of options for each transfer, and the changing x value
    // makes the URLs distinct.
    text += "next\nurl = \"" + directory + "random4000x4000.jpg?x=" + std::to_string(i) +
            "\"\noutput = \"/dev/null\"\n";
  }
  return text;
}

// With upload-file alone curl would send PUT, hence the explicit POST; the empty Expect header
// stops it from waiting for a 100 Continue before the body.
std::string uploadConfig(const std::string& url, const std::string& payload,
                         std::size_t transfers) {
  std::string text;
  for (std::size_t i = 0; i < transfers; ++i) {
    // A file upload streams with a Content-Length: curl's fastest way to POST.
    text += "next\nurl = \"" + url + "?x=" + std::to_string(i) + "\"\nupload-file = \"" + payload +
            "\"\nrequest = \"POST\"\nheader = \"Expect:\"\noutput = \"/dev/null\"\n";
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
  const int connections = argc > 2 ? std::atoi(argv[2]) : 4;
  const auto phase = std::chrono::seconds(seconds);

  devserver::SpeedtestFake fake;
  fake.Start();

  // The whole test, as step 6 runs it, with the phase length given.
  const platform::speedtest::ClientOptions options{
      .connections = connections, .downloadDuration = phase, .uploadDuration = phase};
  const auto start = Clock::now();
  auto [result, err] = publicspeedtest::Run(
      nullptr, [&] { return publicspeedtest::NewServiceClient(fake.ServiceURL(), options); });
  const double total = std::chrono::duration<double>(Clock::now() - start).count();
  if (err) {
    std::fprintf(stderr, "public speed test failed: %s\n", err.message().c_str());
    return 1;
  }
  std::printf("whole test: %.1f s; ping %.0f ms, jitter %.0f ms, server %s\n", total, result.PingMs,
              result.JitterMs, result.ServerHost.c_str());

  auto [curl, lookErr] = platform::LookPath("curl");
  if (lookErr) {
    std::printf("download %.0f Mbps, upload %.0f Mbps (curl not found: no comparison)\n",
                result.DownloadMbps, result.UploadMbps);
    return 0;
  }

  // curl moves a fixed amount sized to take about one phase at our rate.
  std::size_t server = 0;
  // Looks up the server the client chose, so that curl is measured against the same one.
  for (; server < fake.TestServerCount(); ++server) {
    if (fake.TestServerHost(server) == result.ServerHost) break;
  }
  const std::string url = fake.TestServerURL(server);
  const std::string directory = url.substr(0, url.rfind('/') + 1);
  // Whole transfers that fit in one phase at the given rate, but at least one per connection so
  // that none stays idle. With 10 s and 4 connections, 1000 Mbps is 1250000000 bytes, or 39
  // images; 50 Mbps gives 1, which is raised to 4.
  const auto count = [&](double mbpsRate, std::size_t each) {
    return std::max<std::size_t>(connections,
                                 static_cast<std::size_t>(mbpsRate * 125000 * seconds / each));
  };
  const std::size_t downloads = count(result.DownloadMbps, kImageBytes);
  const double curlDown =
      curlRate(curl, downloadConfig(directory, downloads), downloads, kImageBytes, connections);

  const std::string payload = "/tmp/kavrilo-speedtest-bench-" + std::to_string(::getpid()) + ".bin";
  // The uploads share this one file, whose length must match the size passed to curlRate; it can
  // be removed only after curl has exited.
  std::ofstream(payload, std::ios::binary) << std::string(kUploadBytes, 'K');
  const std::size_t uploads = count(result.UploadMbps, kUploadBytes);
  const double curlUp =
      curlRate(curl, uploadConfig(url, payload, uploads), uploads, kUploadBytes, connections);
  std::remove(payload.c_str());

  std::printf("%d connections, %d s per phase\n", connections, seconds);
  // A ratio above 1 means the client was faster than curl.
  std::printf("download: kavrilo %8.0f Mbps   curl %8.0f Mbps   ratio %.2f\n", result.DownloadMbps,
              mbps(curlDown), curlDown > 0 ? result.DownloadMbps / mbps(curlDown) : 0);
  std::printf("upload:   kavrilo %8.0f Mbps   curl %8.0f Mbps   ratio %.2f\n", result.UploadMbps,
              mbps(curlUp), curlUp > 0 ? result.UploadMbps / mbps(curlUp) : 0);
  return 0;
}
