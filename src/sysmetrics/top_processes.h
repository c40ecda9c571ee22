#pragma once

#include <vector>

#include "json/fields.h"
#include "platform/hostmetrics/host_metrics.h"
#include "sysmetrics/metrics.h"

namespace kavrilo::sysmetrics {

struct TopProcesses {
  json::List<ProcessInfo> byCPU;     // highest processor use first
  json::List<ProcessInfo> byMemory;  // highest memory use first
};

// The heaviest processes among `processes`. A process whose name or either
// percentage is unknown is skipped; one is kept when its processor or its
// memory percentage is strictly above 0.1. Each list holds the first three
// kept processes by its own figure (all of them when fewer are kept; empty
// lists when none is).
TopProcesses selectTopProcesses(const std::vector<platform::ProcessSample>& processes);

// selectTopProcesses over the machine's process list. When the list cannot
// be taken, logs "sysmetrics: falha ao listar processos: ..." and returns two
// absent lists.
TopProcesses getTopProcesses(platform::HostMetrics& host);

}  // namespace kavrilo::sysmetrics
