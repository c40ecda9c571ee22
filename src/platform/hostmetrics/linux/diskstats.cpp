/*
 * Splits each line of /proc/diskstats into fields and picks the read and write figures by
 * position, turning sector counts into bytes on the way. Whole disks and partitions are not told
 * apart here.
 */
#include "platform/hostmetrics/linux/diskstats.h"

#include "platform/hostmetrics/linux/text_fields.h"

namespace kavrilo::platform {

namespace {

constexpr uint64_t kSectorBytes = 512;

// Field positions after "major minor name".
enum Field : std::size_t {
  // Positions count from the major number at 0, so the name is at 2 and the first counter at 3.
  kName = 2,
  kReads = 3,
  kSectorsRead = 5,
  kReadTimeMs = 6,
  kWrites = 7,
  kSectorsWritten = 9,
  kWriteTimeMs = 10,
  kMinFields = 14,
};

}  // namespace

std::vector<DiskCounters> parseDiskstats(std::string_view text) {
  std::vector<DiskCounters> disks;
  for (std::string_view line : splitLines(text)) {
    const auto f = splitFields(line);
    // This check comes before the indexing below, whose highest position is 10. An old partition
    // line with four figures has 7 fields and is dropped.
    if (f.size() < kMinFields) continue;
    disks.push_back({
        .name = std::string(f[kName]),
        .reads = parseUnsigned(f[kReads]),
        .readBytes = parseUnsigned(f[kSectorsRead]) * kSectorBytes,
        .readTimeMs = parseUnsigned(f[kReadTimeMs]),
        .writes = parseUnsigned(f[kWrites]),
        .writeBytes = parseUnsigned(f[kSectorsWritten]) * kSectorBytes,
        .writeTimeMs = parseUnsigned(f[kWriteTimeMs]),
    });
  }
  return disks;
}

}  // namespace kavrilo::platform
