#include "diagnostics/probes.h"
#include "diagnostics/reachability.h"
#include "nethealth/run.h"
#include "preflight/check.h"
#include "sysmetrics/get_metrics.h"

namespace kavrilo::diagnostics {

Probes DefaultProbes(const config::Settings&) {
  return Probes{
      .preflight = [] { return preflight::Check(); },
      .sysmetrics = [] { return sysmetrics::GetMetrics(); },
      .nethealth =
          [](const config::NetworkHealthConfig& targets) {
            auto [reachable, health, err] = nethealth::Run(targets);
            health.isEstadualReachable = reachable;
            return base::Outcome<nethealth::NetworkHealth>{std::move(health), err};
          },
      .estadualReachable = QuickReachabilityCheck,
  };
}

}  // namespace kavrilo::diagnostics
