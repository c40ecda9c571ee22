#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "support/loopback_server.h"
#include "velocimetro/phases.h"

namespace kavrilo::velocimetro {
namespace {

using namespace std::chrono_literals;

TEST(ComputeLatency, Table) {
  struct Case {
    const char* name;
    int attempts;
    int lost;
    std::vector<base::Duration> rtts;
    LatencyFigures want;
  };
  const Case cases[] = {
      {"no attempt", 0, 0, {}, {.PingMs = 0, .JitterMs = 0, .PacketLossPercent = 100}},
      {"every attempt lost", 3, 3, {}, {.PingMs = 0, .JitterMs = 0, .PacketLossPercent = 100}},
      // The mean of 10,000,400 and 12,000,600 ns is 11,000,500 ns, cut to
      // 11,000 µs; each time is cut to whole µs before the jitter.
      {"mean truncated to microseconds",
       2,
       0,
       {10'000'400ns, 12'000'600ns},
       {.PingMs = 11.0, .JitterMs = 1.0, .PacketLossPercent = 0}},
      {"loss over attempts",
       4,
       1,
       {5ms, 5ms, 5ms},
       {.PingMs = 5, .JitterMs = 0, .PacketLossPercent = 25}},
      {"population deviation, not sample",
       4,
       0,
       {2ms, 4ms, 4ms, 6ms},
       {.PingMs = 4, .JitterMs = 1.4142135623730951, .PacketLossPercent = 0}},
      {"sub-microsecond times count as zero",
       1,
       0,
       {999ns},
       {.PingMs = 0, .JitterMs = 0, .PacketLossPercent = 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LatencyFigures got = computeLatency(c.attempts, c.lost, c.rtts);
    EXPECT_DOUBLE_EQ(got.PingMs, c.want.PingMs);
    EXPECT_DOUBLE_EQ(got.JitterMs, c.want.JitterMs);
    EXPECT_DOUBLE_EQ(got.PacketLossPercent, c.want.PacketLossPercent);
  }
}

TEST(MegabitsPerSecond, Table) {
  EXPECT_DOUBLE_EQ(megabitsPerSecond(12'500'000, 10s), 10.0);
  EXPECT_DOUBLE_EQ(megabitsPerSecond(12'500'000, 0s), 0.0);
  EXPECT_DOUBLE_EQ(megabitsPerSecond(0, 1s), 0.0);
  EXPECT_DOUBLE_EQ(megabitsPerSecond(125'000, 500ms), 2.0);
}

// A server that is slow to give the first answer on each new connection, and
// answers with a small body: only the unrecorded opening request may wait,
// and every tick then uses that one connection, its body read to the end.
TEST(LatencyPhase, OpensItsConnectionBeforeTheClockAndKeepsIt) {
  constexpr auto kHold = 400ms;
  std::mutex mu;
  std::set<int> ports;
  int requests = 0;
  testing::LoopbackServer server;
  server.server().set_keep_alive_max_count(1000);
  server.server().Get("/api/v1/speedtest",
                      [&](const httplib::Request& req, httplib::Response& res) {
                        bool fresh = false;
                        {
                          std::lock_guard lock(mu);
                          ++requests;
                          fresh = ports.insert(req.remote_port).second;
                        }
                        if (fresh) std::this_thread::sleep_for(kHold);
                        res.set_content(std::string(2048, 'p'), "text/plain");
                      });
  server.Start();

  const Inputs in{.BaseURL = server.url(""), .PingDuration = 1s};
  const Tuning tuning{.pingInterval = 250ms};
  const platform::BulkClient client;
  const platform::HttpClient pingClient;
  const Session session{.inputs = in, .tuning = tuning, .client = client, .pingClient = pingClient};
  const LatencyFigures got = runLatencyPhase(session);

  EXPECT_EQ(got.PacketLossPercent, 0);
  EXPECT_GT(got.PingMs, 0);
  // At most three ticks fit in the phase, so one sample that waited out the
  // hold would lift the mean to 133 ms at least, far above a loopback round
  // trip even on a busy machine.
  EXPECT_LT(got.PingMs, 100) << "a sample carried the new connection's hold";
  std::lock_guard lock(mu);
  EXPECT_GE(requests, 3);
  EXPECT_EQ(ports.size(), 1u) << "every request on the opening request's connection";
}

}  // namespace
}  // namespace kavrilo::velocimetro
