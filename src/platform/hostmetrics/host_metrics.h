#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/time.h"

namespace kavrilo::platform {

struct HostInfo {
  std::string os;               // operating system family: "linux", "darwin"
  std::string platform;         // distribution or product, e.g. "debian"
  std::string platformVersion;  // e.g. "12"
  std::string hostname;
  std::string hostID;      // the machine's stable identifier; empty when the system keeps none
  std::string kernelArch;  // machine hardware name, e.g. "x86_64"
};

struct VirtualizationInfo {
  std::string system;  // e.g. "kvm"
  std::string role;    // "host" or "guest"
};

struct CpuInfo {
  std::string modelName;  // of the first processor entry; empty when the system names none
  int physicalCores = 0;
  int logicalCores = 0;  // processors online (hardware threads)
};

// Byte counts; `used` is what `free` calls used: total minus available.
struct VirtualMemory {
  uint64_t total = 0;
  uint64_t available = 0;
  uint64_t used = 0;
  double usedPercent = 0;  // used / total * 100
};

// One process at the moment of listing. Each figure is absent when it could
// not be read on its own.
struct ProcessSample {
  int32_t pid = 0;
  // The executable's name. The kernel keeps only the first 15 bytes of it, so
  // a name that long is completed from the base name of argv[0] when that
  // begins with it.
  std::optional<std::string> name;
  // Percent of one processor, averaged over the process's lifetime (CPU time
  // used / time since start * 100), as `ps` shows it; may exceed 100 for a
  // process with several busy threads.
  std::optional<double> cpuPercent;
  // Resident memory / total memory * 100.
  std::optional<float> memoryPercent;
};

struct Partition {
  std::string device;      // e.g. "/dev/sda1"
  std::string mountpoint;  // e.g. "/"
  std::string fstype;      // e.g. "ext4"
};

struct DiskUsage {
  std::string path;
  std::string fstype;      // of the mount holding `path`; empty when unknown
  uint64_t total = 0;      // bytes
  uint64_t free = 0;       // bytes available to unprivileged users
  uint64_t used = 0;       // bytes in use
  double usedPercent = 0;  // used / (used + free) * 100, as `df` shows it
};

// Cumulative activity of one whole disk since the machine started.
struct DiskCounters {
  std::string name;    // the kernel's device name, e.g. "sda", "nvme0n1", "disk0"
  uint64_t reads = 0;  // completed read requests
  uint64_t readBytes = 0;
  uint64_t readTimeMs = 0;  // time spent on reads, summed over the requests
  uint64_t writes = 0;      // completed write requests
  uint64_t writeBytes = 0;
  uint64_t writeTimeMs = 0;  // time spent on writes, summed over the requests
};

// Facts and figures about the machine. Every method may be called from
// several threads at once; none keeps state between calls. Failures carry
// the reason in the error, and whatever could be filled in the value.
class HostMetrics {
 public:
  virtual ~HostMetrics() = default;

  virtual base::Outcome<HostInfo> Host() = 0;
  // Which hypervisor or container runs this machine. Not implemented on this
  // platform: always fails with "not implemented yet".
  virtual base::Outcome<VirtualizationInfo> VirtualizationSystem() = 0;
  virtual base::Outcome<CpuInfo> Cpu() = 0;
  // Busy share of each logical processor over `interval`, one entry per
  // processor in the system's order; blocks for the interval. A zero
  // interval gives the shares since boot.
  virtual base::Outcome<std::vector<double>> PerCpuBusyPercent(base::Duration interval) = 0;
  // The same for all processors together.
  virtual base::Outcome<double> CpuBusyPercent(base::Duration interval) = 0;
  virtual base::Outcome<VirtualMemory> Memory() = 0;
  // Every process, by ascending id. A process that ends while the list is
  // taken is left out.
  virtual base::Outcome<std::vector<ProcessSample>> Processes() = 0;
  // Mounted file systems that store data on a device (disks, USB sticks,
  // images), in mount order; kernel and memory file systems are left out.
  virtual base::Outcome<std::vector<Partition>> Partitions() = 0;
  // Space of the file system holding `path`.
  virtual base::Outcome<DiskUsage> Usage(const std::string& path) = 0;
  // Counters of every whole disk (partitions left out), in the system's
  // order; two calls some time apart give the activity in between.
  virtual base::Outcome<std::vector<DiskCounters>> DiskActivity() = 0;
};

// The implementation for the machine we run on.
std::unique_ptr<HostMetrics> MakeHostMetrics();

}  // namespace kavrilo::platform
