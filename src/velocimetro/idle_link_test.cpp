#include "velocimetro/idle_link.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/loopback_server.h"

namespace kavrilo::velocimetro {
namespace {

using namespace std::chrono_literals;

TEST(IdleRoundTripBound, AddsTheLargerOfAQuarterAndTwiceTheJitterAndTwoMilliseconds) {
  EXPECT_EQ(idleRoundTripBound({.PingMs = 40, .JitterMs = 1}), 52ms);
  EXPECT_EQ(idleRoundTripBound({.PingMs = 20, .JitterMs = 5}), 32ms);
  EXPECT_EQ(idleRoundTripBound({.PingMs = 0.5, .JitterMs = 0}), 2625us);
}

// Latency answers held back while the previous phase's bytes drain: the wait
// ends with the first prompt answer, at its limit, or when nothing answers.
// Slow answers take 300 ms, far past the bound of an idle 50 ms; prompt ones
// come in well under it even on a busy machine.
TEST(AwaitIdleLink, WaitsForAPromptAnswerWithinItsLimit) {
  struct Case {
    const char* name;
    int slowAnswers;
    base::Duration limit;
    double idlePingMs;
    int minRequests;
    int maxRequests;
  };
  const Case cases[] = {
      {"idle at once", 0, 5s, 50, 1, 1},
      {"drains after two slow answers", 2, 5s, 50, 3, 3},
      // The second request is cut at the limit: a slow machine may not even
      // have sent it.
      {"never drains within the limit", 1000, 500ms, 50, 1, 2},
      {"nothing measured to compare with", 0, 5s, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<int> requests = 0;
    testing::LoopbackServer server;
    server.server().Get("/api/v1/speedtest", [&](const httplib::Request&, httplib::Response&) {
      if (requests++ < c.slowAnswers) std::this_thread::sleep_for(300ms);
    });
    server.Start();
    const Inputs in{.BaseURL = server.url("")};
    const Tuning tuning{.idleWaitLimit = c.limit};
    const platform::BulkClient client;
    const platform::HttpClient pingClient;
    const Session session{
        .inputs = in, .tuning = tuning, .client = client, .pingClient = pingClient};
    awaitIdleLink(session, {.PingMs = c.idlePingMs});
    EXPECT_GE(requests.load(), c.minRequests);
    EXPECT_LE(requests.load(), c.maxRequests);
  }
}

}  // namespace
}  // namespace kavrilo::velocimetro
