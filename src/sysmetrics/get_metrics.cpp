#include "sysmetrics/get_metrics.h"

#include <thread>

#include "base/log.h"
#include "sysmetrics/av_scan.h"
#include "sysmetrics/cpu_usage.h"
#include "sysmetrics/disk_io.h"
#include "sysmetrics/disk_usage.h"
#include "sysmetrics/top_processes.h"
#include "sysmetrics/units.h"

namespace kavrilo::sysmetrics {

namespace {

// The architecture this client is built for, in the report's vocabulary.
constexpr const char* kArch = "amd64";

// Each collector writes only its own fields of `m`, and `m` is read only
// after every thread has been joined, so the record needs no lock.
void collectConcurrently(const Facilities& f, Metrics& m) {
  platform::HostMetrics& host = *f.host;
  std::jthread collectors[] = {
      std::jthread([&] {
        const auto [usage, error] = getPlatformCPUUsage(host);
        if (error) {
          base::Logf("sysmetrics: falha ao coletar uso de CPU: %v", error);
        } else {
          m.CPUUsagePercent = usage;
        }
      }),
      std::jthread([&] { m.DisksIO = getPlatformDiskIOStats(f); }),
      std::jthread([&] {
        auto top = getTopProcesses(host);
        m.TopCPUProcs = std::move(top.byCPU);
        m.TopMemProcs = std::move(top.byMemory);
      }),
      std::jthread([&] { m.DisksUsage = getPlatformDiskUsage(host); }),
      std::jthread([&] { m.AntivirusInfo = scanProcessesForAV(host); }),
  };
}

}  // namespace

base::Outcome<Metrics> GetMetrics(const Facilities& f) {
  platform::HostMetrics& host = *f.host;
  const auto [info, hostError] = host.Host();
  if (hostError) return {{}, base::wrapf("falha ao coletar informações do host: %w", hostError)};

  Metrics m;
  m.OS = info.os;
  m.Platform = info.platform;
  m.PlatformVersion = info.platformVersion;
  m.Arch = kArch;
  m.Hostname = info.hostname;
  m.HostID = info.hostID;

  if (const auto [virt, virtError] = host.VirtualizationSystem(); !virtError) {
    m.VirtualizationSystem = virt.system;
  }

  // The counts come from other sources than the model name, so they are
  // kept even when the processor description could not be read.
  const auto [cpu, cpuError] = host.Cpu();
  if (!cpuError) m.CPUModel = cpu.modelName;
  m.CPUPhysicalCores = cpu.physicalCores;
  m.CPULogicalCores = cpu.logicalCores;

  const auto [memory, memoryError] = host.Memory();
  if (memoryError)
    return {m, base::wrapf("falha ao coletar informações de memória: %w", memoryError)};
  m.TotalMemoryGB = static_cast<double>(memory.total) * kGBPerByte;
  m.UsedMemoryGB = static_cast<double>(memory.used) * kGBPerByte;
  m.MemoryUsagePercent = memory.usedPercent;

  collectConcurrently(f, m);
  return {m, {}};
}

}  // namespace kavrilo::sysmetrics
