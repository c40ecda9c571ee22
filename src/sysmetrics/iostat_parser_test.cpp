/*
 * Pins how an `iostat` report becomes disk records: which arguments are requested, which lines
 * form the last block, and what each line yields. Records are flattened by `describe` into one
 * string, so a whole list is compared at once and an absent list stays distinct from an empty one.
 * The cases are tables run in a loop, and the whole-output test also checks the log, since too
 * short an output is logged while a report without records is silent.
 */
#include "sysmetrics/iostat_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/log_capture.h"
#include "sysmetrics/log_tag.h"

namespace kavrilo::sysmetrics {
namespace {

// "device mount read write" per record, "; "-separated; "<absent>" for no list.
std::string describe(const std::vector<DiskIOStats>& stats) {
  std::string out;
  for (const DiskIOStats& s : stats) {
    if (!out.empty()) out += "; ";
    out += s.Device + " " + s.Mountpoint + " " + std::to_string(s.ReadMBs) + " " +
           std::to_string(s.WriteMBs);
    // Checked here, not in the string, so every record of every case is covered; the report
    // carries no latency figures and both must stay 0.
    EXPECT_EQ(s.AvgReadLatencyMs, 0);
    EXPECT_EQ(s.AvgWriteLatencyMs, 0);
  }
  return out;
}
// An empty list would give an empty string here, so a case wanting "<absent>" fails if the parser
// returns a list without records.
std::string describe(const json::List<DiskIOStats>& stats) {
  return stats ? describe(*stats) : "<absent>";
}

// The second case prints "-c" but failed, so the text alone must not select the count option; both
// conditions have to hold.
TEST(IostatArgumentsTest, CountOptionOnlyWhenTheHelpProbeOffersIt) {
  struct Case {
    std::string name;
    bool probeSucceeded;
    std::string probeOutput;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"probe offers -c",
       true,
       "usage: iostat [-CdIKoT?] [-c count] [-n devs] [-w wait]",
       {"-d", "-w", "5", "-c", "2"}},
      {"probe failed although it printed -c",
       false,
       "iostat: illegal option -- h\nusage: iostat [-CdIKoT?] [-c count]",
       {"-d", "-w", "5", "2"}},
      {"probe without -c", true, "usage: iostat [-dIKoT] [-w wait]", {"-d", "-w", "5", "2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(iostatArguments(c.probeSucceeded, c.probeOutput), c.want);
  }
}

// The 0.40 MB/s of disk0 becomes 0.20 read and 0.20 written. Mount names must match whole: neither
// "disk0s1" nor "disk44" supplies a mount for disk0 or disk4. A mount known but empty reads as
// "N/A" too.
TEST(ParseIostatBlockTest, TwoDisksEachHalfTheThroughputPerDirection) {
  struct Case {
    std::string name;
    std::map<std::string, std::string> mounts;
    std::string want;
  };
  const Case cases[] = {
      {"no partition names the disks",
       {{"disk0s1", "/"}, {"disk44", "/x"}},
       "disk0 N/A 0.200000 0.200000; disk4 N/A 0.000000 0.000000"},
      {"a partition device path ends in disk0",
       {{"disk0", "/"}, {"disk4", ""}},
       "disk0 / 0.200000 0.200000; disk4 N/A 0.000000 0.000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(describe(parseIostatBlock({"disk0 12.00 30 0.40", "disk4 0.00 0 0.00"}, c.mounts)),
              c.want);
  }
}

// In the long case the block starts at the second disk0 line, which drops the earlier disk0 and
// disk1. The indented disk1 line neither starts a block nor reads as a record, md0 counts although
// its name is not a disk's, and md1 is one number short. Hence 0.80 gives 0.4 per direction and
// 4.00 gives 2.0.
TEST(ParseIostatOutputTest, LastBlock) {
  const std::string unexpected = std::string(kPlatformLogTag) + "saída inesperada do iostat";
  struct Case {
    std::string name;
    std::string output;
    std::string want;
    std::vector<std::string> wantLogs;
  };
  const Case cases[] = {
      {"the layout macOS prints: names only in an indented header",
       "              disk0               disk4 \n"
       "    KB/t  tps  MB/s     KB/t  tps  MB/s \n"
       "   21.58   25  0.53    58.64    0  0.00 \n"
       "    4.00    3  0.01     0.00    0  0.00 \n",
       "<absent>",
       {}},
      {"three lines", "disk0 1 1 1\ndisk0 1 1 1\ndisk0 1 1 1", "<absent>", {unexpected}},
      {"nothing at all", "", "<absent>", {unexpected}},
      {"three lines and a final line feed make four",
       "header\ndisk0 12.00 30 0.40\ndisk4 0.00 0 0.00\n",
       "disk4 N/A 0.000000 0.000000",
       {}},
      {"from the last line beginning with disk to the end",
       "disk0 1.00 1 0.10\n"
       "disk1 3.00 3 0.30\n"
       "header\n"
       "disk0 4.00 4 0.80\n"
       "  disk1 5.00 5 0.50\n"
       "md0 1.00 2 4.00\n"
       "md1 1.00 2\n",
       "disk0 N/A 0.400000 0.400000; md0 N/A 2.000000 2.000000",
       {}},
      {"a figure that is not a number reads as 0",
       "a\nb\nc\ndisk0 1.0 2.0 1.2.3\n",
       "disk0 N/A 0.000000 0.000000",
       {}},
      {"a block where no line reads as a record", "a\nb\nc\ndisk0 x\n", "<absent>", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh capture per case keeps one case's log lines out of the next comparison.
    testing::LogCapture logs;
    EXPECT_EQ(describe(parseIostatOutput(c.output, {})), c.want);
    EXPECT_EQ(logs.lines(), c.wantLogs);
  }
}

}  // namespace
}  // namespace kavrilo::sysmetrics
