/*
 * Replaces the machine's readings in tests with values held in public members. Most overrides
 * return a copy of the matching member, and as that is an Outcome, a test can make a single
 * reading fail by setting its error. Usage and DiskActivity build their answers instead, from a
 * map and from a list of samples. The mutex and atomics make the object non-copyable, so share it
 * by reference or pointer.
 */
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/hostmetrics/host_metrics.h"

namespace kavrilo::sysmetrics {

// A host-metrics facility with canned answers, for tests. Set the members
// before handing it out; the methods only read them (disk samples are handed
// out one per call, the last one repeating) and count the calls.
class FakeHostMetrics final : public platform::HostMetrics {
 public:
  base::Outcome<platform::HostInfo> host;
  base::Outcome<platform::VirtualizationInfo> virtualization{{},
                                                             base::Error("not implemented yet")};
  base::Outcome<platform::CpuInfo> cpu;
  base::Outcome<std::vector<double>> perCpu;
  base::Outcome<platform::VirtualMemory> memory;
  base::Outcome<std::vector<platform::ProcessSample>> processes;
  base::Outcome<std::vector<platform::Partition>> partitions;
  std::map<std::string, platform::DiskUsage> usage;  // by mount point; others fail
  std::vector<base::Outcome<std::vector<platform::DiskCounters>>> diskSamples;

  // Atomic because collectors on different threads may list processes at the same time.
  std::atomic<int> processCalls = 0;
  std::atomic<int> perCpuCalls = 0;
  base::Duration perCpuInterval{};

  base::Outcome<platform::HostInfo> Host() override { return host; }
  base::Outcome<platform::VirtualizationInfo> VirtualizationSystem() override {
    return virtualization;
  }
  base::Outcome<platform::CpuInfo> Cpu() override { return cpu; }
  base::Outcome<std::vector<double>> PerCpuBusyPercent(base::Duration interval) override {
    ++perCpuCalls;
    perCpuInterval = interval;
    return perCpu;
  }
  base::Outcome<double> CpuBusyPercent(base::Duration) override {
    return {0, base::Error("not used")};
  }
  base::Outcome<platform::VirtualMemory> Memory() override { return memory; }
  base::Outcome<std::vector<platform::ProcessSample>> Processes() override {
    ++processCalls;
    return processes;
  }
  base::Outcome<std::vector<platform::Partition>> Partitions() override { return partitions; }
  base::Outcome<platform::DiskUsage> Usage(const std::string& path) override {
    // find, not operator[], which would insert an entry for an unknown path and change the map
    // while other threads read it.
    const auto it = usage.find(path);
    if (it == usage.end()) return {{}, base::Error("statvfs " + path + ": no such file")};
    return {it->second, {}};
  }
  base::Outcome<std::vector<platform::DiskCounters>> DiskActivity() override {
    // Guards next_, so concurrent callers cannot take the same position.
    std::lock_guard lock(mu_);
    // Must come before the index below: with no samples, size() - 1 would wrap around to a huge
    // value.
    if (diskSamples.empty()) return {{}, base::Error("no disk samples")};
    // With two samples, successive calls get index 0, 1, 1 and so on.
    const auto sample = diskSamples[std::min(next_, diskSamples.size() - 1)];
    ++next_;
    return sample;
  }

 private:
  std::mutex mu_;
  std::size_t next_ = 0;
};

}  // namespace kavrilo::sysmetrics
