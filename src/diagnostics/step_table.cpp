/*
 * Binds each of the eight steps to its probe and its place in the report through a table of plain
 * functions: is the probe there, run it, skip it, or record that it is unavailable. Run functions
 * write what the probe returned into the report and hand back its error for the caller to log.
 * Steps share a StepContext, and order matters: step 2, whether run or skipped, sets
 * estadualReachable, and step 5 reads it to decide whether its speed test takes place.
 */
#include "diagnostics/step_table.h"

#include <chrono>
#include <type_traits>

#include "base/log.h"

namespace kavrilo::diagnostics {

namespace {

using report::FullReport;

constexpr const char* kSkippedByUser = "Etapa ignorada pelo usuário";
constexpr const char* kEstadualUnreachable = "Rede Estadual Inacessível (teste ignorado)";
constexpr auto kAppHealthRequestTimeout = std::chrono::seconds(15);

// Stores a probe's outcome in its report member and passes its error on.
template <class T>
base::Error store(base::Outcome<T> outcome, T& member) {
  // Stored even when there is an error, so partial results survive: a velocimetro whose pre-test
  // failed still reports its trace and error text.
  member = std::move(outcome.value);
  // A member of a local object is not moved implicitly on return, so without std::move the error
  // would be copied.
  return std::move(outcome.error);
}

// The report member is a template argument rather than a capture, because StepRow holds plain
// function pointers and a capturing lambda does not convert to one.
template <auto Member>
void leaveEmpty(StepContext& c) {
  c.report.*Member = {};
}

template <auto Member>
void skippedByUser(StepContext& c) {
  auto& record = c.report.*Member;
  // The whole record is replaced, so its other fields return to their defaults. decltype yields a
  // reference type here, which has to be stripped before an object can be built from it.
  record = std::remove_reference_t<decltype(record)>{.Error = kSkippedByUser};
}

template <auto Member>
void errorOnly(StepContext& c, const std::string& text) {
  auto& record = c.report.*Member;
  // Also replaces the whole record, but with a text that is known only at run time because it
  // names the step.
  record = std::remove_reference_t<decltype(record)>{.Error = text};
}

// Keeps the pointer in the row non-null, so callers need no check before calling notAvailable.
void noRecordOfItsOwn(StepContext&, const std::string&) {}

base::Error runNetworkHealth(StepContext& c) {
  auto [reachable, health, err] = c.probes.nethealth(c.config.NetworkHealthTargets);
  // The verdict is kept even when the probe also returns an error.
  c.estadualReachable = reachable;
  // Overwrites all of NetHealth, including EstadualDivergency, so this must happen before step 5
  // sets that flag.
  c.report.NetHealth = std::move(health);
  return err;
}

void skipNetworkHealth(StepContext& c) {
  c.report.NetHealth = {};
  base::LogLine(
      "INFO (diagnostics): Etapa 2 'nethealth' ignorada. Assumindo Rede Estadual inacessível.");
  // This does not rule out step 5: it sends it to the quick HTTP check, which can still let the
  // speed test run.
  c.estadualReachable = false;
}

base::Error runVelocimetro(const StepContext& c, const std::string& url,
                           report::VelocimetroResult& member) {
  // The run's ID serves as the session identifier and the server API token as the bearer token.
  return store(c.probes.velocimetro(url, c.config.ID, c.apiKey), member);
}

// The state-network velocimetro runs when the network step found the state
// network, or when a quick HTTP check of the server contradicts its verdict.
base::Error runEstadualVelocimetro(StepContext& c) {
  const std::string& url = c.config.VelocimetroEstadualURL;
  FullReport& report = c.report;
  if (c.estadualReachable) return runVelocimetro(c, url, report.EstadualVelocimetroResult);
  if (c.probes.estadualReachable(url)) {
    base::LogLine(
        "INFO (diagnostics): Sucesso em 'Ping HTTP' para Velocímetro Estadual. Divergência "
        "Detectada em 'Rede Estadual Acessível'.");
    // Set before the speed test, so the divergence stays on record even if that test then fails.
    report.NetHealth.EstadualDivergency = true;
    return runVelocimetro(c, url, report.EstadualVelocimetroResult);
  }
  base::LogLine("INFO (velocimetro): Rede Estadual Inacessível. Ignorando teste.");
  report.EstadualVelocimetroResult = {.Error = kEstadualUnreachable};
  // No error is returned, so the step counts as successful; the reason is found only in its
  // record.
  return {};
}

}  // namespace

// Row i must describe kSteps[i]. The `info` references stay valid because kSteps has static
// storage, and the lambdas capture nothing, so they convert to function pointers. Rows 4 and 5
// test the same probe and are therefore available or unavailable together.
const std::array<StepRow, kSteps.size()> kStepTable = {{
    {.info = kSteps[0],
     .built = [](const Probes& p) { return bool(p.preflight); },
     .run = [](StepContext& c) { return store(c.probes.preflight(), c.report.Preflight); },
     .skip = leaveEmpty<&FullReport::Preflight>,
     .notAvailable = noRecordOfItsOwn},
    {.info = kSteps[1],
     .built = [](const Probes& p) { return bool(p.sysmetrics); },
     .run = [](StepContext& c) { return store(c.probes.sysmetrics(), c.report.SysMetrics); },
     .skip = leaveEmpty<&FullReport::SysMetrics>,
     .notAvailable = noRecordOfItsOwn},
    {.info = kSteps[2],
     .built = [](const Probes& p) { return bool(p.nethealth); },
     .run = runNetworkHealth,
     .skip = skipNetworkHealth,
     .notAvailable = noRecordOfItsOwn},
    {.info = kSteps[3],
     .built = [](const Probes& p) { return bool(p.apphealth); },
     .run =
         [](StepContext& c) {
           return store(c.probes.apphealth(c.config.AppHealthEndpoints, kAppHealthRequestTimeout),
                        c.report.AppHealth);
         },
     .skip = leaveEmpty<&FullReport::AppHealth>,
     .notAvailable = noRecordOfItsOwn},
    {.info = kSteps[4],
     .built = [](const Probes& p) { return bool(p.velocimetro); },
     .run =
         [](StepContext& c) {
           // Unlike step 5, the public velocimetro runs without consulting the network step's
           // verdict.
           return runVelocimetro(c, c.config.VelocimetroPublicURL,
                                 c.report.PublicVelocimetroResult);
         },
     .skip = skippedByUser<&FullReport::PublicVelocimetroResult>,
     .notAvailable = errorOnly<&FullReport::PublicVelocimetroResult>},
    {.info = kSteps[5],
     .built = [](const Probes& p) { return bool(p.velocimetro); },
     .run = runEstadualVelocimetro,
     .skip = skippedByUser<&FullReport::EstadualVelocimetroResult>,
     .notAvailable = errorOnly<&FullReport::EstadualVelocimetroResult>},
    {.info = kSteps[6],
     .built = [](const Probes& p) { return bool(p.publicSpeedtest); },
     .run =
         [](StepContext& c) {
           return store(c.probes.publicSpeedtest(), c.report.PublicSpeedtestResult);
         },
     .skip = skippedByUser<&FullReport::PublicSpeedtestResult>,
     .notAvailable = errorOnly<&FullReport::PublicSpeedtestResult>},
    {.info = kSteps[7],
     .built = [](const Probes& p) { return bool(p.deephealth); },
     .run =
         [](StepContext& c) {
           return store(c.probes.deephealth(c.config.DeepHealthSettings),
                        c.report.DeepHealthResults);
         },
     .skip = leaveEmpty<&FullReport::DeepHealthResults>,
     .notAvailable = noRecordOfItsOwn},
}};

}  // namespace kavrilo::diagnostics
