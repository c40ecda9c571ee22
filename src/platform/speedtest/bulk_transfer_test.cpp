#include "platform/speedtest/bulk_transfer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "support/loopback_server.h"
#include "support/paced_upload_peer.h"

namespace kavrilo::platform::speedtest {
namespace {

using namespace std::chrono_literals;

// Two connections share a peer that reads 1 MB/s at most in all: the figure
// is the rate it really read at, not what the send buffers swallowed at the
// end. Each connection's small receive buffer lets the peer's TCP run about
// 16 KiB ahead of its reading, under 2 % of the phase's 2 MB together; 5 %
// leaves room for the moments between the phase's start and end and the
// peer's.
TEST(UploadFor, CountsOnlyWhatTheSlowPeerAcknowledged) {
  testing::UploadPacer pacer(1'000'000);
  testing::LoopbackServer server;
  testing::UseSmallReceiveBuffer(server.server());
  server.server().Post("/upload.php", pacer.handler());
  server.Start();

  std::vector<double> shown;  // the live rate, told on the phase's thread
  const BulkCount count =
      UploadFor(server.url("/upload.php"),
                {.connections = 2, .duration = 2s, .userAgent = "t", .onSpeed = [&](double mbps) {
                   shown.push_back(mbps);
                 }});
  // The phase ended moments ago; its start is not seen from here (the phase
  // prepares its body first).
  const double peerBytes = pacer.TakenBy(std::chrono::steady_clock::now());
  pacer.Release();

  ASSERT_FALSE(count.firstError) << count.firstError.message();
  const double seconds = std::chrono::duration<double>(count.elapsed).count();
  const double bytesPerSecond = static_cast<double>(count.bytes) / seconds;
  const double peerBytesPerSecond = peerBytes / seconds;
  ASSERT_GT(peerBytesPerSecond, 0);
  EXPECT_LE(peerBytesPerSecond, pacer.bytesPerSecond() * 1.01);
  EXPECT_NEAR(bytesPerSecond, peerBytesPerSecond, peerBytesPerSecond * 0.05);
  ASSERT_FALSE(shown.empty()) << "the rate was never told while the phase ran";
  for (double mbps : shown) EXPECT_GT(mbps, 0);
}

}  // namespace
}  // namespace kavrilo::platform::speedtest
