/*
 * Checks the stat parser and the name completion with tables of literal input, including input
 * that must fail or stay unchanged.
 */
#include "platform/hostmetrics/linux/process_stat.h"

#include <gtest/gtest.h>

#include <string>

namespace kavrilo::platform {
namespace {

TEST(ParsePidStatTest, ReadsTimesAndMemory) {
  struct Case {
    std::string name;
    std::string text;
    std::string wantComm;
    uint64_t wantCpu, wantStart, wantRss;
    std::string wantError;
  };
  // CPU time is the sum of two fields: 150 + 50 = 200 in the first case, 7 + 3 = 10 in the second.
  // The second line also has exactly 22 fields after the name, the fewest the parser accepts.
  const Case cases[] = {
      {"plain",
       "1234 (bash) S 1000 1234 1234 34816 5678 4194304 2567 12345 0 3 150 50 10 5 20 0 1 0 "
       "98765 8695808 1290 18446744073709551615 1 1 0 0 0 0 65536 3686404 1266761467 0 0 0 17 "
       "1 0 0 0 0 0\n",
       "bash", 200, 98765, 1290, ""},
      {"name with blanks and parentheses",
       "42 (Web (Content) 1) R 1 42 42 0 -1 4194560 100 0 0 0 7 3 0 0 20 0 30 0 500 1000 77\n",
       "Web (Content) 1", 10, 500, 77, ""},
      {"cut off", "42 (x) R 1 42", "", 0, 0, 0, "stat line too short"},
      {"no name", "garbage", "", 0, 0, 0, "malformed stat line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [stat, error] = parsePidStat(c.text);
    // An empty message stands for success, so the failing rows can share these checks and expect
    // default figures.
    EXPECT_EQ(error.message(), c.wantError);
    EXPECT_EQ(stat.comm, c.wantComm);
    EXPECT_EQ(stat.cpuTicks, c.wantCpu);
    EXPECT_EQ(stat.startTicks, c.wantStart);
    EXPECT_EQ(stat.rssPages, c.wantRss);
  }
}

TEST(ProcessNameTest, CompletesTheKernelsCutName) {
  using namespace std::string_literals;
  struct Case {
    std::string comm, cmdline, want;
  };
  // The s suffix keeps the embedded NULs, at which a plain literal would end when converted to a
  // string. sentinel_agent has 14 bytes, so it stays although argv[0] begins with it;
  // chromium-browse has 15 but argv[0]'s base name differs. The last row has no NUL at all.
  const Case cases[] = {
      {"bash", "/bin/bash\0--login\0"s, "bash"},
      {"CbOsxSensorServ", "/opt/cb/CbOsxSensorService\0-d\0"s, "CbOsxSensorService"},
      {"sentinel_agent", "/opt/sentinel_agent_renamed\0"s, "sentinel_agent"},
      {"kworker/0:1-eve", ""s, "kworker/0:1-eve"},
      {"chromium-browse", "/usr/lib/other/bin\0"s, "chromium-browse"},
      {"systemd-journal", "/lib/systemd/systemd-journald"s, "systemd-journald"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comm);
    EXPECT_EQ(processName(c.comm, c.cmdline), c.want);
  }
}

}  // namespace
}  // namespace kavrilo::platform
