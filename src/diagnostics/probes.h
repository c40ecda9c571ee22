#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "apphealth/endpoint_result.h"
#include "base/error.h"
#include "base/time.h"
#include "config/settings.h"
#include "config/targets.h"
#include "deephealth/result.h"
#include "diagnostics/detail_relay.h"
#include "json/fields.h"
#include "nethealth/network_health.h"
#include "nethealth/run.h"
#include "preflight/capabilities.h"
#include "publicspeedtest/result.h"
#include "report/full_report.h"
#include "sysmetrics/metrics.h"

namespace kavrilo::diagnostics {

// The probes a run calls, one per step, plus the quick reachability check of
// the state network. Each returns what it filled together with its error; the
// runner records both. A probe left empty is not part of this build: its step
// fails with "etapa '<id>' não disponível nesta versão do cliente", which the
// speed-test records also carry in their error member.
struct Probes {
  std::function<base::Outcome<preflight::Capabilities>()> preflight;
  std::function<base::Outcome<sysmetrics::Metrics>()> sysmetrics;
  // The record, its verdict on the state network, and its error.
  std::function<nethealth::RunOutcome(const config::NetworkHealthConfig&)> nethealth;
  std::function<base::Outcome<json::List<apphealth::EndpointResult>>(
      const std::vector<config::EndpointConfig>&, base::Duration requestTimeout)>
      apphealth;
  // The velocimetro suite of steps 4 and 5: target URL, session identifier, token.
  std::function<base::Outcome<report::VelocimetroResult>(
      const std::string& url, const std::string& sessionID, const std::string& token)>
      velocimetro;
  std::function<base::Outcome<publicspeedtest::Result>()> publicSpeedtest;
  std::function<base::Outcome<json::List<deephealth::Result>>(const config::DeepHealthConfig&)>
      deephealth;
  // True when the URL answers HTTP at all, whatever the status.
  std::function<bool(const std::string& url)> estadualReachable;
  // Where the probes say what they are doing while they run; shared by every
  // copy of these probes.
  std::shared_ptr<DetailRelay> detail = std::make_shared<DetailRelay>();
};

// The probes of this build; those it lacks are left empty.
Probes DefaultProbes(const config::Settings& settings);

}  // namespace kavrilo::diagnostics
