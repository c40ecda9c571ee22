/*
 * Compares duration texts with a table of exact strings, covering zero, the units below a second,
 * the carry into minutes and hours, negative values and both ends of the 64-bit range.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "base/gofmt.h"

namespace kavrilo::base::gofmt {
namespace {

using std::chrono::hours;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::nanoseconds;
using std::chrono::seconds;

// Several rows sit on either side of a unit change: 999 stays "999ns" while 1000 becomes "1µs".
// The smallest int64_t has no positive counterpart in that type, so its row checks that the
// magnitude is formed without signed negation.
TEST(DurationText, MatchesGo) {
  struct DurationCase {
    nanoseconds d;
    const char* want;
  } cases[] = {
      {nanoseconds(0), "0s"},
      {nanoseconds(1), "1ns"},
      {nanoseconds(999), "999ns"},
      {nanoseconds(1000), "1µs"},
      {nanoseconds(1100), "1.1µs"},
      {microseconds(850), "850µs"},
      {nanoseconds(999'999), "999.999µs"},
      {milliseconds(1), "1ms"},
      {microseconds(12'500), "12.5ms"},
      {nanoseconds(999'999'999), "999.999999ms"},
      {seconds(1), "1s"},
      {milliseconds(1500), "1.5s"},
      {nanoseconds(1'000'000'001), "1.000000001s"},
      {seconds(60), "1m0s"},
      {minutes(2) + seconds(3), "2m3s"},
      {minutes(2) + milliseconds(3500), "2m3.5s"},
      {hours(1), "1h0m0s"},
      {hours(1) + seconds(5), "1h0m5s"},
      {hours(100) + minutes(1), "100h1m0s"},
      {milliseconds(-1500), "-1.5s"},
      {microseconds(-850), "-850µs"},
      {nanoseconds(-1), "-1ns"},
      {nanoseconds(std::numeric_limits<int64_t>::max()), "2562047h47m16.854775807s"},
      {nanoseconds(std::numeric_limits<int64_t>::min()), "-2562047h47m16.854775808s"},
  };
  for (const auto& c : cases) {
    // The raw nanosecond count identifies the failing row.
    SCOPED_TRACE(c.d.count());
    EXPECT_EQ(DurationText(c.d), c.want);
  }
}

}  // namespace
}  // namespace kavrilo::base::gofmt
