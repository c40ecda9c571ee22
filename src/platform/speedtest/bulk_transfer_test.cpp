#include "platform/speedtest/bulk_transfer.h"

#include <gtest/gtest.h>

#include <chrono>

#include "support/loopback_server.h"
#include "support/paced_upload_peer.h"

namespace kavrilo::platform::speedtest {
namespace {

using namespace std::chrono_literals;

// Two connections share a peer that reads 1 MB/s in all: the figure is that
// rate, not what the send buffers swallowed at the end. Each connection's
// small receive buffer lets the peer's TCP run about 16 KiB ahead of its
// reading, under 2 % of the phase's 2 MB together; 5 % leaves room for a
// loaded machine's late wake-ups.
TEST(UploadFor, CountsOnlyWhatTheSlowPeerAcknowledged) {
  testing::UploadPacer pacer(1'000'000);
  testing::LoopbackServer server;
  testing::UseSmallReceiveBuffer(server.server());
  server.server().Post("/upload.php", pacer.handler());
  server.Start();

  const BulkCount count =
      UploadFor(server.url("/upload.php"), {.connections = 2, .duration = 2s, .userAgent = "t"});
  pacer.Release();

  ASSERT_FALSE(count.firstError) << count.firstError.message();
  const double bytesPerSecond =
      static_cast<double>(count.bytes) / std::chrono::duration<double>(count.elapsed).count();
  EXPECT_NEAR(bytesPerSecond, pacer.bytesPerSecond(), pacer.bytesPerSecond() * 0.05);
}

}  // namespace
}  // namespace kavrilo::platform::speedtest
