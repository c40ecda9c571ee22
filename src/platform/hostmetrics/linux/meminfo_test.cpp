/*
 * Checks parseMeminfo on short literal texts, one per way of finding the available memory plus the
 * failing one.
 */
#include "platform/hostmetrics/linux/meminfo.h"

#include <gtest/gtest.h>

#include <string>

namespace kavrilo::platform {
namespace {

TEST(ParseMeminfoTest, UsedIsTotalLessAvailable) {
  struct Case {
    std::string name;
    std::string text;
    uint64_t wantTotal, wantAvailable, wantUsed;
    double wantPercent;
    std::string wantError;
  };
  // In the first case MemFree, Buffers and Cached add up to 2199552 kB, not the 1048576 kB of
  // MemAvailable, so using the wrong source would show. 3 of 4 GiB used makes 75. In the second
  // case the three sum to 2097152 kB, half of the total.
  const Case cases[] = {
      {"MemAvailable present",
       "MemTotal:        4194304 kB\n"
       "MemFree:          524288 kB\n"
       "MemAvailable:    1048576 kB\n"
       "Buffers:          102400 kB\n"
       "Cached:          1572864 kB\n"
       "HugePages_Total:       0\n",
       4294967296, 1073741824, 3221225472, 75, ""},
      {"old kernel without MemAvailable",
       "MemTotal:        4194304 kB\n"
       "MemFree:          524288 kB\n"
       "Buffers:          524288 kB\n"
       "Cached:          1048576 kB\n",
       4294967296, 2147483648, 2147483648, 50, ""},
      {"exactly one GiB all free", "MemTotal: 1048576 kB\nMemAvailable: 1048576 kB\n", 1073741824,
       1073741824, 0, 0, ""},
      {"no MemTotal", "MemFree: 1 kB\n", 0, 0, 0, 0, "/proc/meminfo: no MemTotal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [memory, error] = parseMeminfo(c.text);
    // Successful cases expect an empty message, so this one comparison covers both outcomes.
    EXPECT_EQ(error.message(), c.wantError);
    EXPECT_EQ(memory.total, c.wantTotal);
    EXPECT_EQ(memory.available, c.wantAvailable);
    EXPECT_EQ(memory.used, c.wantUsed);
    EXPECT_DOUBLE_EQ(memory.usedPercent, c.wantPercent);
  }
}

}  // namespace
}  // namespace kavrilo::platform
