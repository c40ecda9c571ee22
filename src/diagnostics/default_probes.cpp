#include <memory>
#include <string>
#include <string_view>

#include "apphealth/check_endpoints.h"
#include "apphealth/trace.h"
#include "deephealth/run.h"
#include "diagnostics/probes.h"
#include "diagnostics/reachability.h"
#include "diagnostics/velocimetro_suite.h"
#include "nethealth/run.h"
#include "preflight/check.h"
#include "publicspeedtest/run.h"
#include "sysmetrics/get_metrics.h"

namespace kavrilo::diagnostics {

Probes DefaultProbes(const config::Settings& settings) {
  auto relay = std::make_shared<DetailRelay>();
  const auto report = [relay](std::string_view message) { relay->Report(std::string(message)); };
  const VelocimetroSuite velocimetroSuite{
      .trace = apphealth::RunTrace,
      .pingDuration = settings.VelocimetroPingDur,
      .downloadDuration = settings.VelocimetroDLDur,
      .uploadDuration = settings.VelocimetroULDur,
      .onPhase = report,
      .onSpeed = [relay](const std::string& phase, double mbps) { relay->Report(phase, mbps); }};
  return Probes{
      .preflight = [] { return preflight::Check(); },
      .sysmetrics = [] { return sysmetrics::GetMetrics(); },
      .nethealth =
          [report](const config::NetworkHealthConfig& targets) {
            nethealth::Facilities facilities = nethealth::SystemFacilities();
            facilities.onProgress = report;
            return nethealth::Run(targets, facilities);
          },
      .apphealth = apphealth::CheckEndpoints,
      .velocimetro =
          [velocimetroSuite](const std::string& url, const std::string& sessionID,
                             const std::string& token) {
            return runVelocimetroSuite(velocimetroSuite, url, sessionID, token);
          },
      // Its messages and its rate so far are shown while it runs, nothing more.
      .publicSpeedtest =
          [report, relay] {
            return publicspeedtest::Run(report, [relay](const std::string& phase, double mbps) {
              relay->Report(phase, mbps);
            });
          },
      .deephealth =
          [report](const config::DeepHealthConfig& settings) {
            return deephealth::Run(settings.Endpoints, settings.HitCount, settings.NumWorkers,
                                   settings.InterHitDelayMs, report);
          },
      .estadualReachable = QuickReachabilityCheck,
      .detail = relay,
  };
}

}  // namespace kavrilo::diagnostics
