/*
 * Runs GetMetrics on a FakeHostMetrics with fixed answers, so expected figures can be worked out
 * by hand. healthyHost supplies a working machine, facilitiesWith wraps it, and the failure tests
 * alter some answers before the call. The tests cover a full record, an early return with an error
 * before the collector threads start, and a success in which failed optional readings leave their
 * fields at defaults or with a message.
 */
#include "sysmetrics/get_metrics.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/log_capture.h"
#include "sysmetrics/fake_host_metrics.h"

namespace kavrilo::sysmetrics {
namespace {

constexpr uint64_t kGiB = uint64_t{1} << 30;

// A healthy machine; tests break one answer at a time.
std::shared_ptr<FakeHostMetrics> healthyHost() {
  auto host = std::make_shared<FakeHostMetrics>();
  host->host.value = {.os = "linux",
                      .platform = "debian",
                      .platformVersion = "12",
                      .hostname = "estacao-07",
                      .hostID = "0f1e2d3c",
                      .kernelArch = "x86_64"};
  host->cpu.value = {.modelName = "Example CPU @ 2.40GHz", .physicalCores = 4, .logicalCores = 8};
  // Three quarters of 2^30 bytes are used, which gives 0.75 GB of 1.0 and agrees with the 75
  // percent.
  host->memory.value = {
      .total = kGiB, .available = kGiB / 4, .used = 3 * kGiB / 4, .usedPercent = 75};
  // Two cores at 20 and 40 average to the 30 expected as CPUUsagePercent.
  host->perCpu.value = {20, 40};
  host->processes.value = {{7, "clamd", 12.0, 1.5F}};
  host->partitions.value = {{"/dev/vda", "/", "ext4"}};
  host->usage = {{"/", {"/", "ext4", 100 * kGiB, 60 * kGiB, 40 * kGiB, 40}}};
  // One sample is enough, since the fake repeats its last one; the disk collector then sees no
  // change between its two readings.
  host->diskSamples = {{{{"vda", 1, 0, 0, 0, 0, 0}}, {}}};
  return host;
}

Facilities facilitiesWith(std::shared_ptr<FakeHostMetrics> host) {
  // `commands` stays null, so code reached from these tests must not run a command. The empty
  // sleep removes the wait between the disk samples.
  return {.host = std::move(host), .sleep = [](base::Duration) {}};
}

TEST(GetMetricsTest, FillsEveryFieldFromTheFacility) {
  auto host = healthyHost();
  const auto [m, error] = GetMetrics(facilitiesWith(host));
  ASSERT_FALSE(error) << error.message();
  EXPECT_EQ(m.OS, "linux");
  EXPECT_EQ(m.Platform, "debian");
  EXPECT_EQ(m.PlatformVersion, "12");
  // Comes from a constant in GetMetrics, not from the host's kernelArch, which is "x86_64" here.
  EXPECT_EQ(m.Arch, "amd64");
  EXPECT_EQ(m.Hostname, "estacao-07");
  EXPECT_EQ(m.HostID, "0f1e2d3c");
  EXPECT_FALSE(m.IsVirtual);
  // The fake answers this query with an error by default; GetMetrics ignores it and leaves the
  // name unset.
  EXPECT_EQ(m.VirtualizationSystem, "");
  EXPECT_EQ(m.CPUModel, "Example CPU @ 2.40GHz");
  EXPECT_EQ(m.CPUPhysicalCores, 4);
  EXPECT_EQ(m.CPULogicalCores, 8);
  EXPECT_EQ(m.CPUUsagePercent, 30);
  EXPECT_EQ(m.MemoryUsagePercent, 75);
  EXPECT_EQ(m.TotalMemoryGB, 1.0);
  EXPECT_EQ(m.UsedMemoryGB, 0.75);
  ASSERT_TRUE(m.TopCPUProcs && m.TopMemProcs);
  EXPECT_EQ(m.TopCPUProcs->at(0).Name, "clamd");
  EXPECT_EQ(m.TopMemProcs->at(0).PID, 7);
  ASSERT_TRUE(m.DisksIO.has_value());
  EXPECT_EQ(m.DisksIO->at(0).Mountpoint, "/");
  ASSERT_TRUE(m.DisksUsage.has_value());
  EXPECT_EQ(m.DisksUsage->at(0).TotalGB, 100);
  EXPECT_EQ(m.AntivirusInfo, "clamd");
  EXPECT_EQ(host->processCalls, 2);  // the two process collectors list on their own
}

TEST(GetMetricsTest, StepFailures) {
  struct Case {
    std::string name;
    // A plain function pointer is enough, because the lambdas below capture nothing.
    void (*breakHost)(FakeHostMetrics&);
    std::string wantError;
    std::string wantHostname;
    int64_t wantLogicalCores;
  };
  const Case cases[] = {
      {"host information fails: empty record",
       [](FakeHostMetrics& h) { h.host.error = base::Error("uname: denied"); },
       "falha ao coletar informações do host: uname: denied", "", 0},
      {"memory fails: host and processor kept",
       [](FakeHostMetrics& h) {
         h.memory = {{}, base::Error("open /proc/meminfo: denied")};
       },
       "falha ao coletar informações de memória: open /proc/meminfo: denied", "estacao-07", 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh host per case starts the call counters at zero and keeps one case's broken answer
    // out of the next.
    auto host = healthyHost();
    c.breakHost(*host);
    const auto [m, error] = GetMetrics(facilitiesWith(host));
    EXPECT_EQ(error.message(), c.wantError);
    EXPECT_EQ(m.Hostname, c.wantHostname);
    EXPECT_EQ(m.CPULogicalCores, c.wantLogicalCores);
    // None of the collectors ran.
    EXPECT_EQ(host->processCalls, 0);
    EXPECT_EQ(host->perCpuCalls, 0);
    // The memory figures are stored only after the error check, so they stay 0 in both cases.
    EXPECT_EQ(m.TotalMemoryGB, 0);
    EXPECT_FALSE(m.TopCPUProcs || m.TopMemProcs || m.DisksIO || m.DisksUsage);
    EXPECT_EQ(m.AntivirusInfo, "");
  }
}

TEST(GetMetricsTest, CollectorAndProcessorFailuresNeverFailTheStep) {
  testing::LogCapture logs;
  auto host = healthyHost();
  host->virtualization = {{.system = "kvm", .role = "guest"}, {}};
  // Counts arrive together with an error here: GetMetrics must keep them and skip only the model
  // name.
  host->cpu = {{.modelName = "", .physicalCores = 2, .logicalCores = 2},
               base::Error("open /proc/cpuinfo: denied")};
  host->perCpu = {{}, base::Error("open /proc/stat: denied")};
  host->processes = {{}, base::Error("/proc: no process could be read")};
  host->partitions = {{}, base::Error("open /proc/self/mounts: denied")};
  // With no samples left, DiskActivity returns the "no disk samples" error that the last log check
  // looks for.
  host->diskSamples.clear();

  const auto [m, error] = GetMetrics(facilitiesWith(host));
  EXPECT_FALSE(error) << error.message();
  EXPECT_EQ(m.VirtualizationSystem, "kvm");
  EXPECT_FALSE(m.IsVirtual);
  EXPECT_EQ(m.CPUModel, "");
  EXPECT_EQ(m.CPULogicalCores, 2);
  EXPECT_EQ(m.CPUUsagePercent, 0);
  EXPECT_EQ(m.TotalMemoryGB, 1.0);
  EXPECT_FALSE(m.TopCPUProcs || m.TopMemProcs || m.DisksIO || m.DisksUsage);
  EXPECT_EQ(m.AntivirusInfo, "Erro ao listar processos");
  // The phrase appears twice because GetMetrics puts its own text before the collector's error,
  // which starts the same way.
  EXPECT_TRUE(logs.contains(
      "sysmetrics: falha ao coletar uso de CPU: falha ao coletar uso de CPU (per-core): open "
      "/proc/stat: denied"));
  EXPECT_TRUE(logs.contains("sysmetrics: falha ao listar processos: "));
  EXPECT_TRUE(logs.contains("falha ao listar partições para uso: "));
  EXPECT_TRUE(logs.contains("falha ao ler estatísticas de disco: no disk samples"));
}

}  // namespace
}  // namespace kavrilo::sysmetrics
