/*
 * Feeds idle and loaded latencies to the bufferbloat code and checks the grade around the 10 and
 * 60 ms limits, the increase behind it and the round trips per minute.
 */
#include "analysis/bufferbloat.h"

#include <gtest/gtest.h>

namespace kavrilo::analysis {
namespace {

TEST(Bufferbloat, GradesTheIncreaseOfTheDirectionThatGrewMore) {
  struct Case {
    const char* name;
    double idle, loadedDown, loadedUp;
    // A failed run is graded info, yet its increase is still computed from the figures: 300 - 20 =
    // 280.
    std::string error;
    std::string_view want;
    // Never negative: 15 ms loaded against 20 ms idle gives 0.
    double increase;
  };
  const Case cases[] = {
      {"no loaded sample", 20, 0, 0, "", report::kStatusInfo, 0},
      {"run failed", 20, 300, 300, "timeout", report::kStatusInfo, 280},
      {"shallow queue", 20, 25, 29.9, "", report::kStatusGood, 9.9},
      {"attention from 10 ms", 20, 30, 22, "", report::kStatusWarning, 10},
      {"still attention at 60 ms", 20, 80, 21, "", report::kStatusWarning, 60},
      {"bad beyond 60 ms", 20, 21, 80.5, "", report::kStatusBad, 60.5},
      {"loaded faster than idle is no increase", 20, 15, 0, "", report::kStatusGood, 0},
      {"one direction sampled", 20, 0, 170, "", report::kStatusBad, 150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    report::VelocimetroResult run;
    run.Error = c.error;
    run.Speed.PingMs = c.idle;
    run.Speed.LoadedLatencyDownloadMs = c.loadedDown;
    run.Speed.LoadedLatencyUploadMs = c.loadedUp;
    EXPECT_EQ(gradeBufferbloat(run), c.want);
    EXPECT_DOUBLE_EQ(bufferbloatOf(run.Speed).increaseMs, c.increase);
  }
}

TEST(Bufferbloat, RoundTripsPerMinuteOfTheLoadedLatency) {
  velocimetro::Result speed;
  speed.PingMs = 10;
  speed.LoadedLatencyDownloadMs = 150;
  speed.LoadedLatencyUploadMs = 40;
  // The slower direction counts and the idle latency plays no part: 60000 / 150 = 400.
  EXPECT_DOUBLE_EQ(bufferbloatOf(speed).roundTripsPerMinute, 400);
  // Without a loaded sample the function returns before dividing, so the rate is 0 and not
  // infinite.
  EXPECT_DOUBLE_EQ(bufferbloatOf(velocimetro::Result{}).roundTripsPerMinute, 0);
}

}  // namespace
}  // namespace kavrilo::analysis
