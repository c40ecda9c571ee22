/*
 * Runs each HostMetrics method against the live system and compares the answers with independent
 * system calls where there are any, or with ranges and ordering where the values keep changing.
 * Results therefore depend on the machine, its /proc and its mounts.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/hostmetrics/host_metrics.h"

// Smoke tests of the real implementation against this machine's own view.
namespace kavrilo::platform {
namespace {

using namespace std::chrono_literals;

TEST(LinuxHostMetricsTest, HostFacts) {
  auto metrics = MakeHostMetrics();
  const auto [host, error] = metrics->Host();
  ASSERT_FALSE(error) << error.message();
  char hostname[256] = {};
  // Leaving out the last byte keeps the zeroed buffer terminated even if the name fills the rest.
  ASSERT_EQ(gethostname(hostname, sizeof hostname - 1), 0);
  EXPECT_EQ(host.hostname, hostname);
  EXPECT_EQ(host.os, "linux");
  EXPECT_FALSE(host.kernelArch.empty());

  EXPECT_EQ(metrics->VirtualizationSystem().error.message(), "not implemented yet");
}

TEST(LinuxHostMetricsTest, ProcessorsAndMemory) {
  auto metrics = MakeHostMetrics();
  const auto [cpu, cpuError] = metrics->Cpu();
  ASSERT_FALSE(cpuError) << cpuError.message();
  // /proc/cpuinfo lists online processors, so the online count is the one to compare with.
  EXPECT_EQ(cpu.logicalCores, sysconf(_SC_NPROCESSORS_ONLN));
  EXPECT_GE(cpu.physicalCores, 1);
  EXPECT_LE(cpu.physicalCores, cpu.logicalCores);

  const auto [busy, busyError] = metrics->PerCpuBusyPercent(20ms);
  ASSERT_FALSE(busyError) << busyError.message();
  // A processor going on or offline during the 20 ms would break this equality.
  EXPECT_EQ(static_cast<long>(busy.size()), sysconf(_SC_NPROCESSORS_ONLN));
  for (double share : busy) {
    EXPECT_GE(share, 0);
    EXPECT_LE(share, 100);
  }

  const auto [memory, memoryError] = metrics->Memory();
  ASSERT_FALSE(memoryError) << memoryError.message();
  EXPECT_GT(memory.total, 0u);
  // Exact equality holds because used is computed as total less available.
  EXPECT_EQ(memory.used + memory.available, memory.total);
}

TEST(LinuxHostMetricsTest, ListsThisProcess) {
  auto metrics = MakeHostMetrics();
  const auto [processes, error] = metrics->Processes();
  ASSERT_FALSE(error) << error.message();
  const auto self = std::find_if(processes.begin(), processes.end(),
                                 [](const ProcessSample& p) { return p.pid == getpid(); });
  ASSERT_NE(self, processes.end());
  // The expected name is that of the test binary, so renaming the binary means changing it here.
  EXPECT_EQ(self->name, "platform_test");
  // A set value also shows that /proc/uptime was read and parsed.
  ASSERT_TRUE(self->cpuPercent.has_value());
  EXPECT_GE(*self->cpuPercent, 0);
  ASSERT_TRUE(self->memoryPercent.has_value());
  EXPECT_GT(*self->memoryPercent, 0);
  EXPECT_TRUE(std::is_sorted(processes.begin(), processes.end(),
                             [](const auto& a, const auto& b) { return a.pid < b.pid; }));
}

TEST(LinuxHostMetricsTest, RootPartitionAndUsage) {
  auto metrics = MakeHostMetrics();
  const auto [usage, usageError] = metrics->Usage("/");
  ASSERT_FALSE(usageError) << usageError.message();
  EXPECT_GT(usage.total, 0u);
  EXPECT_FALSE(usage.fstype.empty());
  // These types have no backing device, so Partitions() would leave the root out and the search
  // below would fail. The skip also passes over the check of a missing path at the end.
  if (usage.fstype == "overlay" || usage.fstype == "tmpfs") {
    GTEST_SKIP() << "the root file system (" << usage.fstype << ") lives on no device here";
  }
  const auto [partitions, error] = metrics->Partitions();
  ASSERT_FALSE(error) << error.message();
  EXPECT_TRUE(std::any_of(partitions.begin(), partitions.end(),
                          [](const Partition& p) { return p.mountpoint == "/"; }));

  EXPECT_EQ(metrics->Usage("/nonexistent-kavrilo").error.message(),
            "statvfs /nonexistent-kavrilo: No such file or directory");
}

TEST(LinuxHostMetricsTest, DiskActivityListsWholeDisksOnly) {
  const auto [disks, error] = MakeHostMetrics()->DiskActivity();
  ASSERT_FALSE(error) << error.message();
  for (const DiskCounters& disk : disks) {
    SCOPED_TRACE(disk.name);
    EXPECT_TRUE(std::filesystem::exists("/sys/block/" + disk.name));
  }
}

// One instance is shared by all threads, with sampling calls sleeping while others read. Two
// threads run Processes() to overlap a method with itself.
TEST(LinuxHostMetricsTest, UsableFromSeveralThreads) {
  auto metrics = MakeHostMetrics();
  std::vector<std::thread> threads;
  threads.emplace_back([&] { EXPECT_FALSE(metrics->PerCpuBusyPercent(10ms).error); });
  threads.emplace_back([&] { EXPECT_FALSE(metrics->CpuBusyPercent(10ms).error); });
  threads.emplace_back([&] { EXPECT_FALSE(metrics->Processes().error); });
  threads.emplace_back([&] { EXPECT_FALSE(metrics->Processes().error); });
  threads.emplace_back([&] { EXPECT_FALSE(metrics->Partitions().error); });
  // The lambdas hold metrics by reference, so they must finish before it goes out of scope.
  for (auto& t : threads) t.join();
}

}  // namespace
}  // namespace kavrilo::platform
