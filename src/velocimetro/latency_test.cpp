#include <gtest/gtest.h>

#include <chrono>
#include <vector>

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

}  // namespace
}  // namespace kavrilo::velocimetro
