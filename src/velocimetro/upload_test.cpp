#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "support/log_capture.h"
#include "support/loopback_server.h"
#include "support/paced_upload_peer.h"
#include "velocimetro/phases.h"

namespace kavrilo::velocimetro {
namespace {

using namespace std::chrono_literals;

// A peer that takes the body at 1 MB/s at most: the figure is the rate it
// really read at, not what the send buffers swallowed (twice as much here).
// Its small receive buffer lets its TCP run at most about 16 KiB ahead of its
// reading, under 1 % of the phase's 2 MB; 5 % leaves room for the moments
// between the phase's start and end and the peer's.
TEST(UploadPhase, CountsOnlyWhatTheSlowPeerAcknowledged) {
  testing::UploadPacer pacer(1'000'000);
  testing::LoopbackServer server;
  testing::UseSmallReceiveBuffer(server.server());
  server.server().Post("/api/v1/speedtest", pacer.handler());
  server.Start();
  testing::LogCapture log;

  const Inputs in{.BaseURL = server.url(""), .UploadDuration = 2s};
  const Tuning tuning{.uploadGrace = 1s};
  const platform::BulkClient client(10s);
  const platform::HttpClient pingClient;
  const Session session{.inputs = in, .tuning = tuning, .client = client, .pingClient = pingClient};
  const auto start = std::chrono::steady_clock::now();
  const double mbps = runUploadPhase(session);
  pacer.Release();

  const double peerMbps = megabitsPerSecond(
      static_cast<std::uint64_t>(pacer.TakenBy(start + in.UploadDuration)), in.UploadDuration);
  ASSERT_GT(peerMbps, 0);
  EXPECT_LE(peerMbps, 8.0 * 1.01);
  EXPECT_NEAR(mbps, peerMbps, peerMbps * 0.05);
}

// Every endpoint accepts and then neither answers nor reads. Whatever the
// client wrote into its own buffers, the peer's kernel took at most its
// receive buffer.
TEST(Run, EveryEndpointHangingCountsNoMoreUploadThanThePeerAccepted) {
  std::mutex mu;
  std::condition_variable cv;
  bool released = false;
  const auto hang = [&] {
    std::unique_lock lock(mu);
    cv.wait_for(lock, 20s, [&] { return released; });
  };
  testing::LoopbackServer server;
  testing::UseSmallReceiveBuffer(server.server());
  server.server().new_task_queue = [] { return new httplib::ThreadPool(16); };
  server.server().Get(".*", [&](const httplib::Request&, httplib::Response&) { hang(); });
  server.server().Post(".*", [&](const httplib::Request&, httplib::Response&,
                                 const httplib::ContentReader&) { hang(); });
  server.Start();
  testing::LogCapture log;

  const Inputs in{.BaseURL = server.url(""),
                  .PingDuration = 200ms,
                  .DownloadDuration = 200ms,
                  .UploadDuration = 500ms};
  const Tuning tuning{.pingInterval = 50ms,
                      .addressTimeout = 300ms,
                      .uploadGrace = 300ms,
                      .clientGrace = 2s,
                      .retry = {.firstWait = 50ms}};
  auto [result, err] = velocimetro::Run(in, tuning);
  {
    std::lock_guard lock(mu);
    released = true;
  }
  cv.notify_all();

  // The kernel doubles the buffer size it is given and may take a segment
  // beyond it; the client's own buffers hold hundreds of KiB more.
  EXPECT_LE(result.UploadMbps,
            megabitsPerSecond(4 * testing::kSmallReceiveBuffer, in.UploadDuration));
  EXPECT_EQ(result.DownloadMbps, 0);
  EXPECT_EQ(result.LoadedLatencyDownloadMs, 0);
  EXPECT_EQ(result.LoadedLatencyUploadMs, 0);
}

}  // namespace
}  // namespace kavrilo::velocimetro
