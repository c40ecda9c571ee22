#pragma once

#include <string_view>

#include "base/error.h"
#include "platform/hostmetrics/host_metrics.h"

namespace kavrilo::platform {

// Memory figures from /proc/meminfo. Available memory is MemAvailable, the
// kernel's own estimate; kernels too old to give it get MemFree + Buffers +
// Cached instead. Fails when MemTotal is missing or zero.
base::Outcome<VirtualMemory> parseMeminfo(std::string_view text);

}  // namespace kavrilo::platform
