// The kernel's /proc files; the first byte picks the parser, the rest is
// the file's text.
#include <string>

#include "fuzz_input.h"
#include "platform/hostmetrics/linux/cpu_stats.h"
#include "platform/hostmetrics/linux/diskstats.h"
#include "platform/hostmetrics/linux/meminfo.h"
#include "platform/hostmetrics/linux/mounts.h"
#include "platform/hostmetrics/linux/os_release.h"
#include "platform/hostmetrics/linux/process_stat.h"
#include "platform/netif/linux/proc_net_route.h"

namespace platform = kavrilo::platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An empty input has no selector byte, and size - 1 would wrap around to a huge length.
  if (size == 0) return 0;
  const std::string_view text = kavrilo::fuzz::text(data + 1, size - 1);
  // The remainder runs from 0 to 9 and the named cases cover 0 to 8, so 9 falls to default. A
  // first byte of 23 gives 3 and runs parseMeminfo.
  switch (data[0] % 10) {
    case 0:
      (void)platform::parseProcStat(text);
      break;
    case 1:
      (void)platform::parseCpuinfo(text);
      break;
    case 2:
      (void)platform::parseDiskstats(text);
      break;
    case 3:
      (void)platform::parseMeminfo(text);
      break;
    case 4: {
      // One text serves as both the mount table and the filesystem list, so the two later calls
      // work on parsed mounts.
      const auto mounts = platform::parseMounts(text);
      (void)platform::physicalPartitions(mounts, platform::parseFilesystems(text));
      (void)platform::mountFstype(mounts, "/");
      break;
    }
    case 5:
      (void)platform::parseFilesystems(text);
      break;
    case 6:
      (void)platform::parseOsRelease(text);
      break;
    case 7:
      (void)platform::parsePidStat(text);
      break;
    // The name is the first 16 bytes, or all of a shorter text, and overlaps the second argument.
    case 8:
      (void)platform::processName(std::string(text.substr(0, 16)), text);
      break;
    default:
      (void)platform::parseDefaultGateway(text);
      (void)platform::parseKernelRoutes(text);
      break;
  }
  return 0;
}
