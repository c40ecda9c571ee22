#pragma once

#include "base/error.h"
#include "platform/hostmetrics/host_metrics.h"

namespace kavrilo::sysmetrics {

// Processor busy percentage: the mean of the per-processor shares over a
// 1-second sample (blocks for that second). Fails, with 0, when the sample
// fails ("falha ao coletar uso de CPU (per-core): ...") or lists no
// processor ("nenhuma CPU encontrada").
base::Outcome<double> getPlatformCPUUsage(platform::HostMetrics& host);

}  // namespace kavrilo::sysmetrics
