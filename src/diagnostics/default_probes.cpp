#include "base/gofmt.h"
#include "diagnostics/probes.h"
#include "diagnostics/reachability.h"
#include "nethealth/run.h"
#include "preflight/check.h"
#include "publicspeedtest/run.h"
#include "sysmetrics/get_metrics.h"

namespace kavrilo::diagnostics {

namespace {

// The error a step reports when its probe is not part of this build. It is
// recorded like any probe failure, so the report never carries made-up figures.
base::Error notAvailable(std::string_view stepID) {
  return base::Error(
      base::gofmt::sprintf("etapa '%s' não disponível nesta versão do cliente", stepID));
}

template <class T, class... Args>
auto unavailable(std::string_view stepID) {
  return [stepID](const Args&...) { return base::Outcome<T>{{}, notAvailable(stepID)}; };
}

}  // namespace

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
      .apphealth = unavailable<json::List<apphealth::EndpointResult>,
                               std::vector<config::EndpointConfig>, base::Duration>("apphealth"),
      .velocimetro = unavailable<report::VelocimetroResult, std::string, std::string, std::string>(
          "velocimetro"),
      .publicSpeedtest = [] { return publicspeedtest::Run(nullptr); },
      .deephealth =
          unavailable<json::List<deephealth::Result>, config::DeepHealthConfig>("deephealth"),
      .estadualReachable = QuickReachabilityCheck,
  };
}

}  // namespace kavrilo::diagnostics
