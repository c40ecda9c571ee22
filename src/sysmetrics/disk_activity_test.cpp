/*
 * Checks the counter arithmetic on literal samples, then the sampling sequence with a fake host
 * and a recorded sleep. The expected numbers are chosen to come out whole, so each can be worked
 * out by hand from the two counter lists. Captured log lines and recorded sleeps show how far a
 * sampling run got before it stopped.
 */
#include "sysmetrics/disk_activity.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/log_capture.h"
#include "sysmetrics/fake_host_metrics.h"
#include "sysmetrics/log_tag.h"

namespace kavrilo::sysmetrics {
namespace {

using platform::DiskCounters;

constexpr uint64_t kMB = 1024 * 1024;

TEST(DiskIOFromCountersTest, DeltaOverTheInterval) {
  // Each row holds the name, then count, bytes and milliseconds for reads, then the same three for
  // writes.
  const std::vector<DiskCounters> before = {
      {"vda", 100, 50 * kMB, 1000, 200, 10 * kMB, 4000},
      {"sda", 10, kMB, 50, 0, 0, 0},
      {"loop0", 0, 0, 0, 0, 0, 0},
      {"nvme0n1", 5, kMB, 5, 5, kMB, 5},
  };
  const std::vector<DiskCounters> after = {
      // 20 reads of 10 MB in 80 ms, 50 writes of 25 MB in 600 ms
      {"vda", 120, 60 * kMB, 1080, 250, 35 * kMB, 4600},
      // idle during the interval
      {"sda", 10, kMB, 50, 0, 0, 0},
      // never used
      {"loop0", 0, 0, 0, 0, 0, 0},
      // appeared during the interval
      {"sdb", 3, kMB, 3, 0, 0, 0},
      // counters went back (device replaced): nothing is counted
      {"nvme0n1", 1, 0, 1, 1, 0, 1},
  };
  const auto stats =
      diskIOFromCounters(before, after, std::chrono::seconds(5), {{"vda", "/"}, {"sda1", "/x"}});
  ASSERT_TRUE(stats.has_value());

  struct Want {
    std::string device, mount;
    double read, write, readLatency, writeLatency;
  };
  // For "vda": 10 MB / 5 s = 2, 25 MB / 5 s = 5, 80 ms / 20 = 4 and 600 ms / 50 = 12. "sda" has no
  // mount point because the map only knows "sda1" and lookup is exact. "loop0" and "sdb" are left
  // out.
  const Want want[] = {
      {"vda", "/", 2, 5, 4, 12},
      {"sda", "N/A", 0, 0, 0, 0},
      {"nvme0n1", "N/A", 0, 0, 0, 0},
  };
  // Fatal on mismatch, because the loop indexes the result up to the expected size.
  ASSERT_EQ(stats->size(), std::size(want));
  for (std::size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(want[i].device);
    const DiskIOStats& s = (*stats)[i];
    EXPECT_EQ(s.Device, want[i].device);
    EXPECT_EQ(s.Mountpoint, want[i].mount);
    EXPECT_DOUBLE_EQ(s.ReadMBs, want[i].read);
    EXPECT_DOUBLE_EQ(s.WriteMBs, want[i].write);
    EXPECT_DOUBLE_EQ(s.AvgReadLatencyMs, want[i].readLatency);
    EXPECT_DOUBLE_EQ(s.AvgWriteLatencyMs, want[i].writeLatency);
  }
}

TEST(DiskIOFromCountersTest, NoDiskLeftGivesNoList) {
  // The only disk has no earlier reading, so nothing is kept and the list is absent rather than
  // empty.
  EXPECT_FALSE(diskIOFromCounters({}, {{"loop0"}}, std::chrono::seconds(5), {}).has_value());
}

TEST(SampleDiskActivityTest, TwoSamplesFiveSecondsApart) {
  const std::string failed = std::string(kPlatformLogTag) + "falha ao ler estatísticas de disco: ";
  // Between the two good samples there is one read of 10 MB taking 2 ms, hence 2 MB/s over 5
  // seconds and a latency of 2 ms.
  const base::Outcome<std::vector<DiskCounters>> first{{{"vda", 1, kMB, 1, 0, 0, 0}}, {}};
  const base::Outcome<std::vector<DiskCounters>> second{{{"vda", 2, 11 * kMB, 3, 0, 0, 0}}, {}};
  const base::Outcome<std::vector<DiskCounters>> broken{{}, base::Error("open /proc/diskstats")};
  struct Case {
    std::string name;
    std::vector<base::Outcome<std::vector<DiskCounters>>> samples;
    std::vector<base::Duration> wantSleeps;
    bool wantList;
    std::vector<std::string> wantLogs;
  };
  // A failed first sample must not cost the wait, so that case expects no sleep; a failed second
  // one is noticed only after it.
  const Case cases[] = {
      {"both samples read", {first, second}, {std::chrono::seconds(5)}, true, {}},
      {"first sample fails", {broken}, {}, false, {failed + "open /proc/diskstats"}},
      {"second sample fails",
       {first, broken},
       {std::chrono::seconds(5)},
       false,
       {failed + "open /proc/diskstats"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::LogCapture logs;
    auto host = std::make_shared<FakeHostMetrics>();
    host->diskSamples = c.samples;
    std::vector<base::Duration> sleeps;
    const Facilities f{.host = host, .sleep = [&](base::Duration d) { sleeps.push_back(d); }};
    const auto stats = sampleDiskActivity(f, {});
    EXPECT_EQ(sleeps, c.wantSleeps);
    EXPECT_EQ(logs.lines(), c.wantLogs);
    // Fatal on mismatch, so the list is not dereferenced below when it is absent.
    ASSERT_EQ(stats.has_value(), c.wantList);
    if (c.wantList) {
      EXPECT_DOUBLE_EQ((*stats)[0].ReadMBs, 2);
      EXPECT_DOUBLE_EQ((*stats)[0].AvgReadLatencyMs, 2);
    }
  }
}

}  // namespace
}  // namespace kavrilo::sysmetrics
