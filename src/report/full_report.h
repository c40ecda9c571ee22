#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "apphealth/endpoint_result.h"
#include "apphealth/trace_result.h"
#include "base/time.h"
#include "deephealth/result.h"
#include "json/fields.h"
#include "nethealth/network_health.h"
#include "preflight/capabilities.h"
#include "publicspeedtest/result.h"
#include "sysmetrics/metrics.h"
#include "velocimetro/result.h"

namespace kavrilo::report {

// Who produced the report: Type "gui", "cli" or "unknown", the running
// executable's file name and absolute path ("unknown" when it cannot be
// determined), and the client version.
struct ReportSource {
  std::string Type;
  std::string BinaryName;
  std::string FullPath;
  std::string ClientVersion;

  template <class Self, class Visit>
  static void fields(Self& r, Visit&& f) {
    f("type", r.Type);
    f("binary_name", r.BinaryName);
    f("full_path", r.FullPath);
    f("client_version", r.ClientVersion);
  }
};

// A location record that the server side understands; this client never
// fills it, so it always travels with empty texts, false flags and the unset
// time.
struct GeoLocationInfo {
  std::string FullLabel;
  std::string Category;
  std::string ZabbixRefID;
  std::string DetectedIP;
  bool IsVPN = false;
  bool IsMultiHomed = false;
  std::string ISP;
  std::string City;
  std::string Region;
  std::string Country;
  std::string DataSource;
  base::Time CalculatedAt;

  template <class Self, class Visit>
  static void fields(Self& r, Visit&& f) {
    f("full_label", r.FullLabel);
    f("category", r.Category);
    f("zabbix_ref_id", r.ZabbixRefID);
    f("detected_ip", r.DetectedIP);
    f("is_vpn", r.IsVPN);
    f("is_multi_homed", r.IsMultiHomed);
    f("isp", r.ISP);
    f("city", r.City);
    f("region", r.Region);
    f("country", r.Country);
    f("data_source", r.DataSource);
    f("calculated_at", r.CalculatedAt);
  }
};

// The outcome of one step. Success is false only for an attempted step whose
// probe returned an error, which Error then holds.
struct ExecutionStep {
  std::string Name;
  bool Attempted = false;
  bool Success = false;
  std::string Error;

  template <class Self, class Visit>
  static void fields(Self& r, Visit&& f) {
    f("name", r.Name);
    f("attempted", r.Attempted);
    f("success", r.Success);
    f("error", r.Error, json::kOmitEmpty);
  }
};

// One ExecutionStep per step, in step order.
struct ExecutionLog {
  json::List<ExecutionStep> Steps;

  template <class Self, class Visit>
  static void fields(Self& r, Visit&& f) {
    f("steps", r.Steps);
  }
};

// A velocimetro step (Internet or state network): the pre-test's timing, the
// speed figures, and why they are missing or incomplete.
struct VelocimetroResult {
  apphealth::TraceResult Trace;
  velocimetro::Result Speed;
  std::string Error;

  template <class Self, class Visit>
  static void fields(Self& r, Visit&& f) {
    f("trace", r.Trace);
    f("speed", r.Speed);
    f("error", r.Error, json::kOmitEmpty);
  }
};

// Why a run ended before its last step: the signal that stopped it ("SIGINT",
// "SIGTERM", "SIGHUP" or "SIGQUIT") and the identifier of the step that was
// under way (empty when it stopped between steps). Only the steps before
// that one are in the report.
struct Interruption {
  std::string Signal;
  std::string Step;

  template <class Self, class Visit>
  static void fields(Self& r, Visit&& f) {
    f("signal", r.Signal);
    f("step", r.Step);
  }
};

// The raw results of one diagnostic run. PublicID is set only after a
// successful upload, so the uploaded body never carries it.
struct FullReport {
  std::string ID;
  std::string PublicID;
  ReportSource Source;
  GeoLocationInfo GeoInfo;
  base::Time Timestamp;
  json::Map<int64_t> StepTimings;
  int64_t TotalDurationMs = 0;
  report::ExecutionLog ExecutionLog;
  std::string ExecutionScore;
  preflight::Capabilities Preflight;
  sysmetrics::Metrics SysMetrics;
  nethealth::NetworkHealth NetHealth;
  json::List<apphealth::EndpointResult> AppHealth;
  VelocimetroResult PublicVelocimetroResult;
  VelocimetroResult EstadualVelocimetroResult;
  publicspeedtest::Result PublicSpeedtestResult;
  json::List<deephealth::Result> DeepHealthResults;
  std::optional<report::Interruption> Interrupted;  // absent for a run that ended normally

  template <class Self, class Visit>
  static void fields(Self& r, Visit&& f) {
    f("id", r.ID);
    f("public_id", r.PublicID, json::kOmitEmpty);
    f("source", r.Source);
    f("geo_info", r.GeoInfo);
    f("timestamp", r.Timestamp);
    f("step_timings_ms", r.StepTimings);
    f("total_duration_ms", r.TotalDurationMs);
    f("execution_log", r.ExecutionLog);
    f("execution_score", r.ExecutionScore);
    f("preflight", r.Preflight);
    f("system_metrics", r.SysMetrics);
    f("network_health", r.NetHealth);
    f("application_health", r.AppHealth);
    f("public_velocimetro_result", r.PublicVelocimetroResult);
    f("estadual_velocimetro_result", r.EstadualVelocimetroResult);
    f("public_speedtest_result", r.PublicSpeedtestResult);
    f("deep_health_results", r.DeepHealthResults);
    f("interrupted", r.Interrupted, json::kOmitEmpty);
  }
};

}  // namespace kavrilo::report
