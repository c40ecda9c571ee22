/*
 * Checks the median and nearest-rank percentile arithmetic on fixed round trips, with neither a
 * probe thread nor a server involved.
 */
#include "velocimetro/loaded_latency.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace kavrilo::velocimetro {
namespace {

using namespace std::chrono_literals;

TEST(ComputeLoadedLatency, Table) {
  struct Case {
    const char* name;
    std::vector<base::Duration> rtts;
    double median;
    double p90;
  };
  // The rank is (n × 9 + 9) / 10 in whole numbers: three samples give 36 / 10 = 3, so the
  // percentile is the largest, 30.
  const Case cases[] = {
      {"no sample", {}, 0, 0},
      {"one sample", {7ms}, 7, 7},
      {"odd count, unsorted", {30ms, 10ms, 20ms}, 20, 30},
      {"even count: mean of the middle two", {40ms, 10ms, 20ms, 30ms}, 25, 40},
      // Nearest rank: the 9th of ten is the 90th percentile, not the largest.
      {"ten samples", {1ms, 2ms, 3ms, 4ms, 5ms, 6ms, 7ms, 8ms, 9ms, 100ms}, 5.5, 9},
      {"whole microseconds", {1'234'567ns}, 1.234, 1.234},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LoadedLatencyFigures got = computeLoadedLatency(c.rtts);
    EXPECT_DOUBLE_EQ(got.MedianMs, c.median);
    EXPECT_DOUBLE_EQ(got.P90Ms, c.p90);
  }
}

}  // namespace
}  // namespace kavrilo::velocimetro
