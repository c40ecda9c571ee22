/*
 * Checks gradeSystem at the edges of its limits and with metrics that are absent, empty or idle.
 * Each test fills only the metrics it needs through designated initializers and grades them into
 * fresh results. Together they fix that a value equal to a limit already gets the worse grade, and
 * that missing data is graded good.
 */
#include "analysis/system_grader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kavrilo::analysis {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::string kGood(report::kStatusGood);
const std::string kWarn(report::kStatusWarning);
const std::string kBad(report::kStatusBad);

report::AnalysisResults grade(const sysmetrics::Metrics& metrics) {
  report::AnalysisResults results;
  gradeSystem(metrics, results);
  return results;
}

TEST(SystemGrader, ProcessorAndMemoryLimits) {
  struct Case {
    double percent;
    std::string cpu, memory;
  };
  // One percentage feeds both gradings, so a mix-up of their limits would show: 70 is bad for the
  // processor but good for memory, whose own steps are at 75 and 90.
  const Case cases[] = {
      {0, kGood, kGood}, {49.99, kGood, kGood}, {50, kWarn, kGood}, {69.99, kWarn, kGood},
      {70, kBad, kGood}, {74.99, kBad, kGood},  {75, kBad, kWarn},  {89.99, kBad, kWarn},
      {90, kBad, kBad},  {100, kBad, kBad},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.percent);
    auto r = grade({.CPUUsagePercent = c.percent, .MemoryUsagePercent = c.percent});
    EXPECT_EQ(r.CPUStatus, c.cpu);
    EXPECT_EQ(r.MemoryStatus, c.memory);
  }
}

TEST(SystemGrader, DiskUsageWorstVolumeCounts) {
  struct Case {
    const char* name;
    // A list can be absent or present but empty; both must grade good.
    json::List<sysmetrics::DiskUsageStats> disks;
    std::string want;
  };
  // In the last row the bad volume comes first, so the 91 after it, worth only a warning, must not
  // replace the grade.
  const Case cases[] = {
      {"never collected", std::nullopt, kGood},
      {"no volume", std::vector<sysmetrics::DiskUsageStats>{}, kGood},
      {"below 90", std::vector<sysmetrics::DiskUsageStats>{{.UsedPercent = 89.9}}, kGood},
      {"one at 90",
       std::vector<sysmetrics::DiskUsageStats>{{.UsedPercent = 10}, {.UsedPercent = 90}}, kWarn},
      {"one at 95",
       std::vector<sysmetrics::DiskUsageStats>{{.UsedPercent = 95}, {.UsedPercent = 91}}, kBad},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(grade({.DisksUsage = c.disks}).DiskUsageStatus, c.want);
  }
}

TEST(SystemGrader, DiskLatencyIsTheMeanOfTheDisksThatMeasuredSomething) {
  struct Case {
    const char* name;
    std::vector<double> latencies;
    std::string want;
  };
  // Idle disks sit beside busy ones to expose a plain mean: 0 and 50 would average 25, a warning,
  // but the expected grade is bad because only the 50 counts.
  const Case cases[] = {
      {"no disk", {}, kGood},
      {"all idle", {0, 0, 0}, kGood},
      {"10 and 40 average 25", {10, 40}, kWarn},
      {"idle disks do not dilute", {0, 0, 0, 20}, kWarn},
      {"just under", {19.99}, kGood},
      {"50", {0, 50}, kBad},
      {"49.99", {49.99}, kWarn},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<sysmetrics::DiskIOStats> readDisks, writeDisks;
    for (double l : c.latencies) {
      // The same figures go once into reads and once into writes, with the other direction at 0.
      // The untouched direction must stay good, which catches swapped members.
      readDisks.push_back({.AvgReadLatencyMs = l, .AvgWriteLatencyMs = 0});
      writeDisks.push_back({.AvgReadLatencyMs = 0, .AvgWriteLatencyMs = l});
    }
    auto reads = grade({.DisksIO = readDisks});
    EXPECT_EQ(reads.DiskReadLatencyStatus, c.want);
    EXPECT_EQ(reads.DiskWriteLatencyStatus, kGood);
    auto writes = grade({.DisksIO = writeDisks});
    EXPECT_EQ(writes.DiskWriteLatencyStatus, c.want);
    EXPECT_EQ(writes.DiskReadLatencyStatus, kGood);
  }
}

TEST(SystemGrader, HeavyProcessesInTheirOrder) {
  // The limit itself qualifies: 50 is listed and 49.99 is not, and the order of the input is kept.
  auto r = grade({.TopCPUProcs = std::vector<sysmetrics::ProcessInfo>{
                      {.Name = "a", .CPUPercent = 80},
                      {.Name = "b", .CPUPercent = 49.99},
                      {.Name = "c", .CPUPercent = 50},
                  }});
  // Must hold before the list is dereferenced; reading an absent optional is undefined, so the
  // test stops here instead.
  ASSERT_TRUE(r.HighCPUProcesses);
  EXPECT_THAT(*r.HighCPUProcesses, ElementsAre("a", "c"));
  ASSERT_TRUE(r.HighMemoryProcesses);
  EXPECT_THAT(*r.HighMemoryProcesses, IsEmpty());

  // Nothing qualifies, or nothing was collected: an empty list, never absent.
  auto none = grade({});
  ASSERT_TRUE(none.HighCPUProcesses);
  EXPECT_THAT(*none.HighCPUProcesses, IsEmpty());
  ASSERT_TRUE(none.HighMemoryProcesses);
}

}  // namespace
}  // namespace kavrilo::analysis
