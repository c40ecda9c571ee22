#include "apphealth/check_endpoints.h"
#include "base/gofmt.h"
#include "deephealth/run.h"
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
      .apphealth = apphealth::CheckEndpoints,
      .velocimetro = unavailable<report::VelocimetroResult, std::string, std::string, std::string>(
          "velocimetro"),
      .publicSpeedtest = [] { return publicspeedtest::Run(nullptr); },
      .deephealth =
          [](const config::DeepHealthConfig& settings) {
            return deephealth::Run(settings.Endpoints, settings.HitCount, settings.NumWorkers,
                                   settings.InterHitDelayMs);
          },
      .estadualReachable = QuickReachabilityCheck,
  };
}

}  // namespace kavrilo::diagnostics
