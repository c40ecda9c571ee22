/*
 * Implements HostMetrics for Linux by reading /proc, /sys and a few system calls afresh on each
 * request, and passing the text to the parsers beside it. The object keeps just two constants set
 * at construction, so calls share no changing state and may run at the same time. Processor load
 * is the exception to the simple read-and-parse path: samplePair takes two samples and blocks the
 * calling thread in between. Failures come back inside the Outcome, and some methods return
 * partial values along with the error.
 */
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/hostmetrics/host_metrics.h"
#include "platform/hostmetrics/linux/cpu_stats.h"
#include "platform/hostmetrics/linux/diskstats.h"
#include "platform/hostmetrics/linux/meminfo.h"
#include "platform/hostmetrics/linux/mounts.h"
#include "platform/hostmetrics/linux/os_release.h"
#include "platform/hostmetrics/linux/process_stat.h"
#include "platform/hostmetrics/linux/text_fields.h"

namespace kavrilo::platform {

namespace {

std::string errnoText(int err) { return std::generic_category().message(err); }

// The first of `paths` that reads and is not blank, trimmed; empty if none.
std::string firstReadable(std::initializer_list<const char*> paths) {
  for (const char* path : paths) {
    const auto [text, error] = readTextFile(path);
    // A file that exists but is blank counts as missing, so the next path gets its turn.
    if (!error && !trim(text).empty()) return std::string(trim(text));
  }
  return {};
}

base::Outcome<std::vector<CpuTimes>> sampleCpuTimes() {
  const auto [text, error] = readTextFile("/proc/stat");
  if (error) return {{}, error};
  return parseProcStat(text);
}

// Seconds since boot, from /proc/uptime ("350735.47 234388.90").
std::optional<double> uptimeSeconds() {
  // A nullopt from here leaves the processes without a CPU percentage but does not fail the
  // listing.
  const auto [text, error] = readTextFile("/proc/uptime");
  if (error) return std::nullopt;
  const auto fields = splitFields(trim(text));
  double seconds = 0;
  if (fields.empty() ||
      std::from_chars(fields[0].data(), fields[0].data() + fields[0].size(), seconds).ec !=
          std::errc()) {
    return std::nullopt;
  }
  return seconds;
}

std::vector<int32_t> listPids() {
  std::vector<int32_t> pids;
  std::error_code ec;
  // With the error code overload, a /proc that cannot be opened gives an end iterator and so an
  // empty list.
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    int32_t pid = 0;
    const auto [end, err] = std::from_chars(name.data(), name.data() + name.size(), pid);
    // The whole name must be consumed: "123" is accepted, while "12ab" stops early and "self" does
    // not parse at all.
    if (err == std::errc() && end == name.data() + name.size() && pid > 0) pids.push_back(pid);
  }
  // Directory order is unspecified; sorting makes the process list come out by ascending pid.
  std::sort(pids.begin(), pids.end());
  return pids;
}

// Whole disks have an entry of their own in /sys/block, partitions sit below
// their disk's; a '/' in a kernel name is written '!' there.
bool isWholeDisk(std::string name) {
  // For example, "cciss/c0d0" is looked up as "cciss!c0d0"; with the slash kept, it would be taken
  // for a path one level deeper.
  std::replace(name.begin(), name.end(), '/', '!');
  std::error_code ec;
  // The error code overload does not throw; a failed lookup counts as not a whole disk.
  return std::filesystem::exists("/sys/block/" + name, ec);
}

class LinuxHostMetrics final : public HostMetrics {
 public:
  LinuxHostMetrics()
      : ticksPerSecond_(static_cast<double>(sysconf(_SC_CLK_TCK))),
        pageSize_(static_cast<uint64_t>(sysconf(_SC_PAGESIZE))) {}

  base::Outcome<HostInfo> Host() override {
    base::Outcome<HostInfo> out;
    HostInfo& host = out.value;
    host.os = "linux";
    struct utsname names {};
    // On failure the result carries the error and just the os field. From here on nothing is
    // treated as an error: facts that cannot be found stay at their defaults.
    if (uname(&names) != 0) {
      out.error = base::Error("uname: " + errnoText(errno));
      return out;
    }
    host.hostname = names.nodename;
    host.kernelArch = names.machine;

    auto release = readTextFile("/etc/os-release");
    // The /etc file takes precedence; the /usr/lib one is read when the first cannot be.
    if (release.error) release = readTextFile("/usr/lib/os-release");
    const auto values = parseOsRelease(release.value);
    if (auto it = values.find("ID"); it != values.end()) host.platform = it->second;
    if (auto it = values.find("VERSION_ID"); it != values.end()) host.platformVersion = it->second;

    host.hostID = firstReadable({"/etc/machine-id", "/var/lib/dbus/machine-id"});
    return out;
  }

  base::Outcome<VirtualizationInfo> VirtualizationSystem() override {
    return {{}, base::Error("not implemented yet")};
  }

  base::Outcome<CpuInfo> Cpu() override {
    const auto [text, error] = readTextFile("/proc/cpuinfo");
    // The read error is kept even though the counts are then filled in below, so a caller may get
    // usable numbers and an error together.
    base::Outcome<CpuInfo> out{parseCpuinfo(text), error};
    if (out.value.logicalCores == 0) {
      // sysconf returns -1 on failure, which max turns into 0.
      out.value.logicalCores = static_cast<int>(std::max(0L, sysconf(_SC_NPROCESSORS_ONLN)));
    }
    if (out.value.physicalCores == 0) out.value.physicalCores = out.value.logicalCores;
    return out;
  }

  base::Outcome<std::vector<double>> PerCpuBusyPercent(base::Duration interval) override {
    auto [before, after, error] = samplePair(interval);
    base::Outcome<std::vector<double>> out{{}, error};
    if (error) return out;
    // Index 0 is the aggregate line, which parseProcStat guarantees to be first.
    for (std::size_t i = 1; i < after.size(); ++i) {
      const std::string& name = after[i].name;
      // Matching by name and not by position keeps the pairs right when a processor goes offline
      // between the samples and the later lines move up. The result holds no names, so its index
      // need not equal the processor number.
      const auto match = std::find_if(before.begin(), before.end(),
                                      [&name](const CpuTimes& t) { return t.name == name; });
      // A processor that came online during the interval has no first sample.
      if (match != before.end()) out.value.push_back(busyPercent(*match, after[i]));
    }
    return out;
  }

  base::Outcome<double> CpuBusyPercent(base::Duration interval) override {
    auto [before, after, error] = samplePair(interval);
    if (error) return {0, error};
    // front() is valid on both: a successful parse has at least the aggregate line, and samplePair
    // fills an empty first sample from the second.
    return {busyPercent(before.front(), after.front()), {}};
  }

  base::Outcome<VirtualMemory> Memory() override {
    const auto [text, error] = readTextFile("/proc/meminfo");
    if (error) return {{}, error};
    return parseMeminfo(text);
  }

  base::Outcome<std::vector<ProcessSample>> Processes() override {
    // Memory and uptime are read once for the whole pass. A failure of either leaves the matching
    // percentage unset instead of failing the call.
    const auto memory = Memory();
    const std::optional<double> uptime = uptimeSeconds();
    base::Outcome<std::vector<ProcessSample>> out;
    for (const int32_t pid : listPids()) {
      const std::string dir = "/proc/" + std::to_string(pid);
      const auto statText = readTextFile(dir + "/stat");
      if (statText.error) continue;  // ended meanwhile
      const auto [stat, statError] = parsePidStat(statText.value);
      if (statError) continue;

      ProcessSample sample;
      sample.pid = pid;
      // A cmdline that cannot be read does not drop the process; processName still has the comm
      // value to work with.
      sample.name = processName(stat.comm, readTextFile(dir + "/cmdline").value);
      if (uptime) {
        // This is the average over the process's lifetime, not its current load. At 100 ticks per
        // second, an uptime of 60 s and a start at tick 5000 give 10 s elapsed; 250 CPU ticks are
        // 2.5 s, hence 25. Several busy threads can push it above 100.
        const double elapsed = *uptime - static_cast<double>(stat.startTicks) / ticksPerSecond_;
        // Uptime was read before the process was, so one started since then can have an elapsed
        // time of zero or less.
        sample.cpuPercent =
            elapsed <= 0 ? 0.0
                         : static_cast<double>(stat.cpuTicks) / ticksPerSecond_ / elapsed * 100;
      }
      // parseMeminfo reports a zero total as an error, so the division below has a nonzero
      // divisor.
      if (!memory.error) {
        sample.memoryPercent = static_cast<float>(static_cast<double>(stat.rssPages * pageSize_) /
                                                  static_cast<double>(memory.value.total) * 100);
      }
      out.value.push_back(std::move(sample));
    }
    if (out.value.empty()) out.error = base::Error("/proc: no process could be read");
    return out;
  }

  base::Outcome<std::vector<Partition>> Partitions() override {
    const auto filesystems = readTextFile("/proc/filesystems");
    if (filesystems.error) return {{}, filesystems.error};
    const auto mounts = readTextFile("/proc/self/mounts");
    if (mounts.error) return {{}, mounts.error};
    return {physicalPartitions(parseMounts(mounts.value), parseFilesystems(filesystems.value)), {}};
  }

  base::Outcome<DiskUsage> Usage(const std::string& path) override {
    base::Outcome<DiskUsage> out;
    DiskUsage& usage = out.value;
    usage.path = path;
    struct statvfs fs {};
    if (statvfs(path.c_str(), &fs) != 0) {
      out.error = base::Error("statvfs " + path + ": " + errnoText(errno));
      return out;
    }
    // statvfs counts blocks in units of f_frsize, not f_bsize. Widening to 64 bits here keeps the
    // products below from overflowing a 32-bit type.
    const uint64_t unit = fs.f_frsize;
    usage.total = fs.f_blocks * unit;
    // f_bavail leaves out blocks reserved for root while f_bfree includes them, so used + free can
    // be less than total.
    usage.free = fs.f_bavail * unit;
    usage.used = (fs.f_blocks - fs.f_bfree) * unit;
    // The percentage is of the space ordinary users can have. With 1000 blocks, 200 free and 150
    // available, used is 800 and the result 800 / 950, about 84.2. The check covers file systems
    // that report no blocks.
    if (usage.used + usage.free > 0) {
      usage.usedPercent =
          static_cast<double>(usage.used) / static_cast<double>(usage.used + usage.free) * 100;
    }
    // An unreadable mount table does not fail the call, since the sizes are already known.
    usage.fstype = mountFstype(parseMounts(readTextFile("/proc/self/mounts").value), path);
    return out;
  }

  base::Outcome<std::vector<DiskCounters>> DiskActivity() override {
    const auto [text, error] = readTextFile("/proc/diskstats");
    if (error) return {{}, error};
    base::Outcome<std::vector<DiskCounters>> out;
    for (DiskCounters& disk : parseDiskstats(text)) {
      // Partition counters are dropped because their traffic is already part of their disk's.
      if (isWholeDisk(disk.name)) out.value.push_back(std::move(disk));
    }
    return out;
  }

 private:
  struct SamplePair {
    std::vector<CpuTimes> before, after;
    base::Error error;
  };

  // Two samples `interval` apart; with no interval, the first one is all
  // zeros (the machine's start).
  static SamplePair samplePair(base::Duration interval) {
    SamplePair pair;
    if (interval > base::Duration::zero()) {
      // A failed first sample returns at once, without waiting out the interval.
      auto first = sampleCpuTimes();
      if (first.error) return {{}, {}, first.error};
      pair.before = std::move(first.value);
      std::this_thread::sleep_for(interval);
    }
    auto second = sampleCpuTimes();
    if (second.error) return {{}, {}, second.error};
    pair.after = std::move(second.value);
    // A successful first sample is never empty, so this holds just when no interval was asked for.
    // Zeroed counters under the same names then make busyPercent yield the average since boot.
    if (pair.before.empty()) {
      for (const CpuTimes& t : pair.after) pair.before.push_back(CpuTimes{t.name});
    }
    return pair;
  }

  // Both are const and set in the constructor, so threads can read them without a lock.
  const double ticksPerSecond_;
  const uint64_t pageSize_;
};

}  // namespace

std::unique_ptr<HostMetrics> MakeHostMetrics() { return std::make_unique<LinuxHostMetrics>(); }

}  // namespace kavrilo::platform
