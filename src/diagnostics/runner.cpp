#include "diagnostics/runner.h"

#include <chrono>
#include <exception>

#include "base/gofmt.h"
#include "base/log.h"
#include "diagnostics/execution_log.h"
#include "diagnostics/steps.h"
#include "statuspage/collector.h"

namespace kavrilo::diagnostics {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kSkippedByUser = "Etapa ignorada pelo usuário";
constexpr const char* kEstadualUnreachable = "Rede Estadual Inacessível (teste ignorado)";
constexpr auto kAppHealthRequestTimeout = std::chrono::seconds(15);

int64_t millisecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Stores a probe's outcome in its report member and passes its error on.
template <class T>
base::Error store(base::Outcome<T> outcome, T& member) {
  member = std::move(outcome.value);
  return std::move(outcome.error);
}

// Runs and stores one velocimetro suite.
base::Error runSuite(const Probes& probes, const std::string& url, const RunConfig& config,
                     const std::string& apiKey, report::VelocimetroResult& member) {
  return store(probes.velocimetro(url, config.ID, apiKey), member);
}

// The probe of step `number`, or none when this build lacks it.
bool probeBuilt(const Probes& probes, int number) {
  switch (number) {
    case 0:
      return bool(probes.preflight);
    case 1:
      return bool(probes.sysmetrics);
    case 2:
      return bool(probes.nethealth);
    case 3:
      return bool(probes.apphealth);
    case 4:
    case 5:
      return bool(probes.velocimetro);
    case 6:
      return bool(probes.publicSpeedtest);
    default:
      return bool(probes.deephealth);
  }
}

// Turns whatever a step throws into the step's error, so one failing probe
// never takes the run and its report down with it.
template <class Call>
base::Error guarded(Call&& call) {
  try {
    return call();
  } catch (const std::exception& e) {
    return base::Error(base::gofmt::sprintf("erro inesperado: %s", e.what()));
  } catch (...) {
    return base::Error("erro inesperado de tipo desconhecido");
  }
}

// Closes the progress queue exactly once: at the end of the run, or on the
// way out when something outside the steps throws, so the reader never
// waits for ever.
class ProgressCloser {
 public:
  explicit ProgressCloser(base::Channel<Progress>& progress) : progress_(progress) {}
  ProgressCloser(const ProgressCloser&) = delete;
  ProgressCloser& operator=(const ProgressCloser&) = delete;
  ~ProgressCloser() { close(); }

  void close() {
    if (!closed_) progress_.Close();
    closed_ = true;
  }

 private:
  base::Channel<Progress>& progress_;
  bool closed_ = false;
};

}  // namespace

Runner::Runner(Probes probes, std::string statusPageURL, std::string apiKey)
    : probes_(std::move(probes)),
      statusPageURL_(std::move(statusPageURL)),
      apiKey_(std::move(apiKey)) {}

RunResult Runner::Run(const StepSelection& selection, base::Channel<Progress>& progress,
                      const RunConfig& config) const {
  ProgressCloser closer(progress);
  const auto runStart = Clock::now();
  RunResult result;
  report::FullReport& report = result.Report;
  report.ID = config.ID;
  report.Source = config.Source;
  report.Timestamp = base::Now();
  report.StepTimings.emplace();
  report.ExecutionLog.Steps.emplace();

  const statuspage::Collector collector = statuspage::NewCollector(statusPageURL_);
  result.Snapshots.push_back(collector.Capture("start"));

  bool estadualReachable = false;

  // The probe call of each step; the caller has already announced the step.
  auto runProbe = [&](const StepInfo& step) -> base::Error {
    switch (step.number) {
      case 0:
        return store(probes_.preflight(), report.Preflight);
      case 1:
        return store(probes_.sysmetrics(), report.SysMetrics);
      case 2: {
        base::Error err = store(probes_.nethealth(config.NetworkHealthTargets), report.NetHealth);
        estadualReachable = report.NetHealth.isEstadualReachable;
        return err;
      }
      case 3:
        return store(probes_.apphealth(config.AppHealthEndpoints, kAppHealthRequestTimeout),
                     report.AppHealth);
      case 4:
        return runSuite(probes_, config.VelocimetroPublicURL, config, apiKey_,
                        report.PublicVelocimetroResult);
      case 5:
        if (estadualReachable) {
          return runSuite(probes_, config.VelocimetroEstadualURL, config, apiKey_,
                          report.EstadualVelocimetroResult);
        }
        if (probes_.estadualReachable(config.VelocimetroEstadualURL)) {
          base::LogLine(
              "INFO (diagnostics): Sucesso em 'Ping HTTP' para Velocímetro Estadual. Divergência "
              "Detectada em 'Rede Estadual Acessível'.");
          report.NetHealth.EstadualDivergency = true;
          return runSuite(probes_, config.VelocimetroEstadualURL, config, apiKey_,
                          report.EstadualVelocimetroResult);
        }
        base::LogLine("INFO (velocimetro): Rede Estadual Inacessível. Ignorando teste.");
        report.EstadualVelocimetroResult = {};
        report.EstadualVelocimetroResult.Error = kEstadualUnreachable;
        return {};
      case 6:
        return store(probes_.publicSpeedtest(), report.PublicSpeedtestResult);
      default:
        return store(probes_.deephealth(config.DeepHealthSettings), report.DeepHealthResults);
    }
  };

  // A step whose probe this build lacks says so, in the execution log and, for
  // the speed tests, in the record's error, so nobody grades its zeros.
  auto notAvailable = [&](const StepInfo& step) {
    const std::string text = base::gofmt::sprintf(
        "etapa '%s' não disponível nesta versão do cliente", std::string(step.id));
    switch (step.number) {
      case 4:
        report.PublicVelocimetroResult = {.Error = text};
        break;
      case 5:
        report.EstadualVelocimetroResult = {.Error = text};
        break;
      case 6:
        report.PublicSpeedtestResult = {.Error = text};
        break;
      default:
        break;
    }
    return base::Error(text);
  };

  // An unselected step leaves its member at the zero record; the speed tests
  // say why they have no figures.
  auto skip = [&](const StepInfo& step) {
    switch (step.number) {
      case 0:
        report.Preflight = {};
        break;
      case 1:
        report.SysMetrics = {};
        break;
      case 2:
        report.NetHealth = {};
        base::LogLine(
            "INFO (diagnostics): Etapa 2 'nethealth' ignorada. Assumindo Rede Estadual "
            "inacessível.");
        estadualReachable = false;
        break;
      case 3:
        report.AppHealth.reset();
        break;
      case 4:
        report.PublicVelocimetroResult = {.Error = kSkippedByUser};
        break;
      case 5:
        report.EstadualVelocimetroResult = {.Error = kSkippedByUser};
        break;
      case 6:
        report.PublicSpeedtestResult = {.Error = kSkippedByUser};
        break;
      default:
        report.DeepHealthResults.reset();
        break;
    }
  };

  for (const StepInfo& step : kSteps) {
    const std::string id(step.id);
    const std::string banner(step.banner);
    if (!selection.empty() && !selection.contains(step.number)) {
      skip(step);
      (*report.StepTimings)[id] = 0;
      progress.Send({id, banner, kStatusDone, 0});
      recordExecutionStep(report, id, false, {});
      continue;
    }

    const auto stepStart = Clock::now();
    progress.Send({id, banner, kStatusRunning, 0});
    if (step.capturesStatusPage) result.Snapshots.push_back(collector.Capture(id));
    base::Error err = guarded(
        [&] { return probeBuilt(probes_, step.number) ? runProbe(step) : notAvailable(step); });
    const int64_t elapsedMs = millisecondsSince(stepStart);
    (*report.StepTimings)[id] = elapsedMs;
    progress.Send({id, banner, kStatusDone, elapsedMs});
    recordExecutionStep(report, id, true, err);
  }

  result.Snapshots.push_back(collector.Capture("end"));
  closer.close();

  report.TotalDurationMs = millisecondsSince(runStart);
  report.ExecutionScore = calculateExecutionScore(report.ExecutionLog.Steps);
  return result;
}

}  // namespace kavrilo::diagnostics
