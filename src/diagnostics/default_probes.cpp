#include "base/gofmt.h"
#include "diagnostics/probes.h"
#include "diagnostics/reachability.h"
#include "diagnostics/velocimetro_suite.h"
#include "nethealth/run.h"
#include "preflight/check.h"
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

// The velocimetro pre-test is the quick health check's timed GET, which this
// build does not have yet; without it steps 4 and 5 fail with this error.
base::Outcome<apphealth::TraceResult> traceNotAvailable(const std::string&, base::Duration,
                                                        const std::string&, const std::string&) {
  return {{}, base::Error("pré-teste de trace não disponível nesta versão do cliente")};
}

}  // namespace

Probes DefaultProbes(const config::Settings& settings) {
  const VelocimetroSuite velocimetroSuite{.trace = traceNotAvailable,
                                          .pingDuration = settings.VelocimetroPingDur,
                                          .downloadDuration = settings.VelocimetroDLDur,
                                          .uploadDuration = settings.VelocimetroULDur};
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
      .velocimetro =
          [velocimetroSuite](const std::string& url, const std::string& sessionID,
                             const std::string& token) {
            return runVelocimetroSuite(velocimetroSuite, url, sessionID, token);
          },
      .publicSpeedtest = unavailable<publicspeedtest::Result>("public_speedtest"),
      .deephealth =
          unavailable<json::List<deephealth::Result>, config::DeepHealthConfig>("deephealth"),
      .estadualReachable = QuickReachabilityCheck,
  };
}

}  // namespace kavrilo::diagnostics
