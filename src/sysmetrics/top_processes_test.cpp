/*
 * Checks the selection of heaviest processes on hand-made samples, then the failure path through a
 * fake host. Lists are compared by process number, which shows both membership and order; where
 * equal figures leave the order open, the numbers are sorted first.
 */
#include "sysmetrics/top_processes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "support/log_capture.h"
#include "sysmetrics/fake_host_metrics.h"

namespace kavrilo::sysmetrics {
namespace {

// The name defaults to a known one, so a case passes `std::nullopt` only when the missing name is
// its subject.
platform::ProcessSample proc(int32_t pid, std::optional<double> cpu, std::optional<float> mem,
                             std::optional<std::string> name = std::string("proc")) {
  return {pid, name, cpu, mem};
}

std::vector<int32_t> pids(const json::List<ProcessInfo>& list) {
  std::vector<int32_t> out;
  for (const ProcessInfo& p : list.value()) out.push_back(p.PID);
  return out;
}

// In the cut case the processor figures 90, 1, 2, 3, 0.5 rank as processes 1, 4, 3, and the memory
// figures 0.2, 30, 20, 10, 5 as 2, 3, 4. In the second case process 2 has no processor use, yet it
// is kept for its 0.11 % of memory and so appears in both lists.
TEST(SelectTopProcessesTest, KeepsAndCuts) {
  struct Case {
    std::string name;
    std::vector<platform::ProcessSample> processes;
    std::vector<int32_t> wantCPU, wantMem;
  };
  const Case cases[] = {
      {"nobody above 0.1 on either figure", {proc(1, 0.1, 0.1F), proc(2, 0, 0.05F)}, {}, {}},
      {"just above 0.1 on one figure is kept",
       {proc(1, 0.1000001, 0), proc(2, 0, 0.11F)},
       {1, 2},
       {2, 1}},
      {"fewer than three kept: all of them", {proc(1, 5, 1), proc(2, 9, 0.5F)}, {2, 1}, {1, 2}},
      {"cut to three, each list by its own figure",
       {proc(1, 90, 0.2F), proc(2, 1, 30), proc(3, 2, 20), proc(4, 3, 10), proc(5, 0.5, 5)},
       {1, 4, 3},
       {2, 3, 4}},
      {"unknown name or figure skips the process",
       {proc(1, 50, 50, std::nullopt), proc(2, std::nullopt, 50), proc(3, 50, std::nullopt),
        proc(4, 1, 1)},
       {4},
       {4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TopProcesses top = selectTopProcesses(c.processes);
    // Even with nobody kept, both lists must be present; empty is not absent.
    ASSERT_TRUE(top.byCPU && top.byMemory);
    EXPECT_EQ(pids(top.byCPU), c.wantCPU);
    EXPECT_EQ(pids(top.byMemory), c.wantMem);
  }
}

// Processes 2 and 4 share 80 %, so either may come first; only the third place, process 1 at 10 %,
// is fixed.
TEST(SelectTopProcessesTest, TiesForTheTopBothMakeTheList) {
  const TopProcesses top = selectTopProcesses(
      {proc(1, 10, 1), proc(2, 80, 1), proc(3, 5, 1), proc(4, 80, 1), proc(5, 1, 1)});
  auto order = pids(top.byCPU);
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(order[2], 1);
  // With the third place checked, the tied pair is sorted so that the comparison accepts both
  // orders.
  order.pop_back();
  std::sort(order.begin(), order.end());
  EXPECT_EQ(order, (std::vector<int32_t>{2, 4}));
}

// 12.5 and 3.25 are exact in binary, so plain equality is enough in either precision.
TEST(SelectTopProcessesTest, CopiesEachFigure) {
  const TopProcesses top = selectTopProcesses({proc(42, 12.5, 3.25F, "yes")});
  ASSERT_EQ(top.byCPU->size(), 1u);
  const ProcessInfo& p = top.byCPU->front();
  EXPECT_EQ(p.PID, 42);
  EXPECT_EQ(p.Name, "yes");
  EXPECT_EQ(p.CPUPercent, 12.5);
  EXPECT_EQ(p.MemoryPercent, 3.25F);
}

TEST(GetTopProcessesTest, ListFailureLeavesBothListsAbsent) {
  testing::LogCapture logs;
  FakeHostMetrics host;
  // The process list is empty here as well, so only the error can explain absent lists; without it
  // they would be present and empty.
  host.processes = {{}, base::Error("/proc: no process could be read")};
  const TopProcesses top = getTopProcesses(host);
  EXPECT_FALSE(top.byCPU.has_value());
  EXPECT_FALSE(top.byMemory.has_value());
  EXPECT_EQ(logs.lines(), (std::vector<std::string>{
                              "sysmetrics: falha ao listar processos: /proc: no process could "
                              "be read"}));
}

}  // namespace
}  // namespace kavrilo::sysmetrics
