/*
 * Feeds the parsers literal /proc text and busyPercent hand-made counters, so the results do not
 * depend on the machine running the tests. The table-driven cases each name the rule they pin
 * down, and SCOPED_TRACE puts that name into a failure message.
 */
#include "platform/hostmetrics/linux/cpu_stats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kavrilo::platform {
namespace {

TEST(ParseProcStatTest, ReadsCpuLines) {
  // The lines after cpu1 must be skipped, which is why three entries are expected below. The two
  // trailing zeros on the cpu lines are guest columns the parser does not read.
  const std::string twoCpus =
      "cpu  100 5 50 1000 20 3 2 1 40 0\n"
      "cpu0 60 5 30 400 10 3 2 1 40 0\n"
      "cpu1 40 0 20 600 10 0 0 0 0 0\n"
      "intr 12345 0 0\n"
      "ctxt 999\n"
      "btime 1700000000\n";
  const auto [cpus, error] = parseProcStat(twoCpus);
  ASSERT_FALSE(error) << error.message();
  ASSERT_EQ(cpus.size(), 3u);
  EXPECT_EQ(cpus[0].name, "cpu");
  EXPECT_EQ(cpus[1].name, "cpu0");
  EXPECT_EQ(cpus[1].user, 60u);
  EXPECT_EQ(cpus[1].iowait, 10u);
  EXPECT_EQ(cpus[1].steal, 1u);
  EXPECT_EQ(cpus[2].idle, 600u);

  // Kernels before 2.6.11 print only four columns.
  const auto [old, oldError] = parseProcStat("cpu 1 2 3 4\ncpu0 1 2 3 4\n");
  ASSERT_FALSE(oldError);
  // The fourth figure is idle; iowait has no column here and keeps its default of 0.
  EXPECT_EQ(old[1].idle, 4u);
  EXPECT_EQ(old[1].iowait, 0u);

  EXPECT_EQ(parseProcStat("intr 1\nctxt 2\n").error.message(), "/proc/stat: no aggregate cpu line");
}

TEST(BusyPercentTest, IdleAndWaitCountAsIdle) {
  // Busy time is 100 user + 100 system = 200 ticks out of a total of 1000; each case is measured
  // against this.
  const CpuTimes base{"cpu0", 100, 0, 100, 800, 0, 0, 0, 0};
  struct Case {
    std::string name;
    CpuTimes after;
    double want;
  };
  // In the system, irq, softirq and steal case, busy goes from 200 to 240 and the total from 1000
  // to 1080, so 40 / 80 gives 50. In the last case busy falls to 190, which must give 0 and not a
  // huge wrapped difference.
  const Case cases[] = {
      {"half busy in user time", {"cpu0", 150, 0, 100, 850, 0, 0, 0, 0}, 50},
      {"all idle", {"cpu0", 100, 0, 100, 900, 0, 0, 0, 0}, 0},
      {"I/O wait is idle", {"cpu0", 100, 0, 100, 850, 50, 0, 0, 0}, 0},
      {"system, irq, softirq and steal are busy", {"cpu0", 100, 0, 120, 840, 0, 10, 5, 5}, 50},
      {"nice is busy", {"cpu0", 100, 25, 100, 875, 0, 0, 0, 0}, 25},
      {"no time passed", base, 0},
      {"counter went backwards", {"cpu0", 90, 0, 100, 800, 0, 0, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(busyPercent(base, c.after), c.want);
  }
}

TEST(ParseCpuinfoTest, CountsCoresFromTopology) {
  // The processor line comes first because the parser starts a new entry there; the extra text
  // must follow it to belong to that entry.
  const auto entry = [](int processor, const std::string& extra) {
    return "processor\t: " + std::to_string(processor) +
           "\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Core(TM) i7-8650U CPU @ "
           "1.90GHz\n" +
           extra + "flags\t\t: fpu vme\n\n";
  };
  const auto topo = [](int package, int core, int cores) {
    return "physical id\t: " + std::to_string(package) +
           "\nsiblings\t: 4\ncore id\t\t: " + std::to_string(core) +
           "\ncpu cores\t: " + std::to_string(cores) + "\n";
  };
  struct Case {
    std::string name;
    std::string text;
    int wantPhysical, wantLogical;
  };
  // In the first case four entries give the pairs (0,0) and (0,1) twice each, hence 2 cores. With
  // two packages the same core ids form four distinct pairs. Without core ids, package 0 reports 4
  // twice but is counted once, so the result is 4 and not 8.
  const Case cases[] = {
      {"one package, two cores, two threads each",
       entry(0, topo(0, 0, 2)) + entry(1, topo(0, 1, 2)) + entry(2, topo(0, 0, 2)) +
           entry(3, topo(0, 1, 2)),
       2, 4},
      {"two packages with the same core ids",
       entry(0, topo(0, 0, 2)) + entry(1, topo(0, 1, 2)) + entry(2, topo(1, 0, 2)) +
           entry(3, topo(1, 1, 2)),
       4, 4},
      {"cpu cores without core ids",
       entry(0, "physical id\t: 0\ncpu cores\t: 4\n") +
           entry(1, "physical id\t: 0\ncpu cores\t: 4\n"),
       4, 2},
      {"no topology at all", entry(0, "") + entry(1, "") + entry(2, ""), 3, 3},
      {"empty text", "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CpuInfo info = parseCpuinfo(c.text);
    EXPECT_EQ(info.physicalCores, c.wantPhysical);
    EXPECT_EQ(info.logicalCores, c.wantLogical);
    EXPECT_EQ(info.modelName, c.text.empty() ? "" : "Intel(R) Core(TM) i7-8650U CPU @ 1.90GHz");
  }
}

// Differing names show that later entries do not overwrite the first.
TEST(ParseCpuinfoTest, ModelNameComesFromTheFirstEntry) {
  const CpuInfo info = parseCpuinfo(
      "processor\t: 0\nmodel name\t: First Model\n\n"
      "processor\t: 1\nmodel name\t: Second Model\n\n");
  EXPECT_EQ(info.modelName, "First Model");
}

}  // namespace
}  // namespace kavrilo::platform
