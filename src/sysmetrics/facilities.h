#pragma once

#include <functional>
#include <memory>

#include "base/time.h"
#include "platform/hostmetrics/host_metrics.h"
#include "platform/process/command_runner.h"

namespace kavrilo::sysmetrics {

// What the system-metrics step needs from the machine. Each member may be
// used from several collector threads at once.
struct Facilities {
  std::shared_ptr<platform::HostMetrics> host;
  std::shared_ptr<platform::CommandRunner> commands;
  // Waits between the two disk-activity samples.
  std::function<void(base::Duration)> sleep;
};

// The machine's own host metrics and command runner, and a real sleep.
Facilities DefaultFacilities();

}  // namespace kavrilo::sysmetrics
