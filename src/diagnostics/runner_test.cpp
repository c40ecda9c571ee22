/*
 * Drives real Runner runs against fake probes that answer at once, then compares the report, the
 * progress records, the snapshots and the log with worked-out counts. FakeProbes holds the knobs
 * and counters, and runAndDrain pairs a run with a reader thread that empties the progress channel
 * until Run closes it. The tests go from a full run, through partial selections and the choice
 * made for the state-network velocimetro, to probes that throw or are absent. Probes made by a
 * FakeProbes point back at it, so it has to outlive the run that uses them.
 */
#include "diagnostics/runner.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <thread>

#include "diagnostics/steps.h"
#include "support/log_capture.h"

namespace kavrilo::diagnostics {
namespace {

// Probes that succeed at once, counting the calls that matter for the state
// network decision.
struct FakeProbes {
  // Read when the probe is called, not when probes() builds it, so a test may still change it
  // after taking the probes.
  bool estadualReachable = true;  // the network step's verdict
  bool httpCheckAnswers = false;  // the quick reachability check's answer
  base::Error appHealthError;
  // Steps 4 and 5 call the same velocimetro probe, so the URL received is what tells their calls
  // apart.
  std::vector<std::string> velocimetroURLs;
  int reachabilityChecks = 0;

  // Several lambdas capture `this`: copies of the returned Probes share this object's fields and
  // counters, and they dangle once it is destroyed or moved.
  Probes probes() {
    return Probes{
        .preflight =
            [] {
              return base::Outcome<preflight::Capabilities>{{.CanPing = true}, {}};
            },
        .sysmetrics =
            [] {
              return base::Outcome<sysmetrics::Metrics>{{.OS = "linux"}, {}};
            },
        .nethealth =
            [this](const config::NetworkHealthConfig&) {
              return nethealth::RunOutcome{.estadualReachable = estadualReachable};
            },
        .apphealth =
            [this](const std::vector<config::EndpointConfig>&, base::Duration) {
              // On failure the list is left without a value, which the report then shows as an
              // absent AppHealth. Success returns one default element, so the list is present.
              if (appHealthError) {
                return base::Outcome<json::List<apphealth::EndpointResult>>{{}, appHealthError};
              }
              return base::Outcome<json::List<apphealth::EndpointResult>>{
                  std::vector<apphealth::EndpointResult>(1), {}};
            },
        .velocimetro =
            [this](const std::string& url, const std::string&, const std::string&) {
              velocimetroURLs.push_back(url);
              return base::Outcome<report::VelocimetroResult>{};
            },
        .publicSpeedtest = [] { return base::Outcome<publicspeedtest::Result>{}; },
        .deephealth =
            [](const config::DeepHealthConfig&) {
              return base::Outcome<json::List<deephealth::Result>>{
                  std::vector<deephealth::Result>(1), {}};
            },
        .estadualReachable =
            [this](const std::string&) {
              // Counted before answering, so a test can tell "asked and got no" from "not asked".
              ++reachabilityChecks;
              return httpCheckAnswers;
            },
    };
  }
};

// The public and state-network URLs must differ, because the state-network test searches the
// recorded URLs for the second one. The fakes ignore the endpoint and target lists, so these can
// stay empty.
RunConfig testConfig() {
  return RunConfig{.ID = "0123456789abcdef0123456789abcdef",
                   .Source = {.Type = "cli"},
                   .VelocimetroPublicURL = "http://127.0.0.1:1/public",
                   .VelocimetroEstadualURL = "http://127.0.0.1:1/estadual",
                   .AppHealthEndpoints = {},
                   .NetworkHealthTargets = {},
                   .DeepHealthSettings = {}};
}

// The calling thread fills `result` and the reader fills `progress`. They are separate members, so
// this needs no lock, but `progress` may be read only after the reader is joined.
struct Drained {
  RunResult result;
  std::vector<Progress> progress;
};

// Runs with a reader on another thread, as the window's controller does.
Drained runAndDrain(FakeProbes& fake, const StepSelection& selection) {
  base::Channel<Progress> channel;
  Drained drained;
  // Started before Run, because the channel has to be received from while the steps execute. The
  // loop ends when Receive returns nothing, after Run has closed the channel.
  std::thread reader([&] {
    while (auto record = channel.Receive()) drained.progress.push_back(*record);
  });
  Runner runner(fake.probes(), "", "");
  drained.result = runner.Run(selection, channel, testConfig());
  // Waits until the last record is stored. Returning earlier would race with the reader's
  // push_back and destroy a joinable thread, which terminates the process.
  reader.join();
  return drained;
}

TEST(Runner, FullRunHandsOverSixteenRecordsInStepOrder) {
  FakeProbes fake;
  auto [result, progress] = runAndDrain(fake, {});

  // Eight steps give a start and a completion record apiece, 8 * 2 = 16. This is an ASSERT because
  // the loop below indexes up to 15.
  ASSERT_EQ(progress.size(), 16u);
  for (size_t i = 0; i < kSteps.size(); ++i) {
    SCOPED_TRACE(kSteps[i].id);
    // Records come in pairs without interleaving: step 3, for example, owns records 6 and 7.
    const Progress& start = progress[2 * i];
    const Progress& done = progress[2 * i + 1];
    EXPECT_EQ(start.StepID, kSteps[i].id);
    EXPECT_EQ(start.Message, kSteps[i].banner);
    EXPECT_EQ(start.Status, "Executando...");
    EXPECT_EQ(start.DurationMs, 0);
    EXPECT_EQ(done.StepID, kSteps[i].id);
    EXPECT_EQ(done.Status, "OK");
  }

  const auto& report = result.Report;
  EXPECT_EQ(report.ID, "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(report.ExecutionScore, "8/8");
  ASSERT_TRUE(report.StepTimings);
  EXPECT_EQ(report.StepTimings->size(), 8u);
  ASSERT_TRUE(report.ExecutionLog.Steps);
  ASSERT_EQ(report.ExecutionLog.Steps->size(), 8u);
  EXPECT_TRUE(report.Preflight.CanPing);
  EXPECT_FALSE(result.Error);

  std::vector<std::string> captured;
  for (const auto& snap : result.Snapshots) {
    captured.push_back(snap.StepID);
    EXPECT_EQ(snap.GlobalState, "not_configured");
  }
  // Five snapshots: one at each end of the run and one for each of the three steps whose
  // capturesStatusPage is set, in step order.
  EXPECT_EQ(captured,
            (std::vector<std::string>{"start", "nethealth", "apphealth", "deephealth", "end"}));
}

TEST(Runner, SelectionAndFailuresShapeTheLogAndScore) {
  // One row holds a selection, an optional apphealth failure and the totals they must give. An
  // empty selection means all eight steps.
  struct Case {
    std::string name;
    StepSelection selection;
    base::Error appHealthError;
    std::string score;
    size_t progressRecords;
    size_t snapshots;
  };
  // A selected step sends two records and an unselected one sends one. Steps 0 and 1 give 2 * 2 +
  // 6 = 10 records and just the "start" and "end" snapshots. Step 3 alone gives 2 + 7 = 9 records
  // and adds its own snapshot, making three. The score counts selected steps only, hence "2/2" and
  // not "2/8".
  const Case cases[] = {
      {"preflight and sysmetrics", {0, 1}, {}, "2/2", 2 * 2 + 6, 2},
      {"app health fails", {}, base::Error("todas as requisições falharam"), "7/8", 16, 5},
      {"nothing but apphealth", {3}, {}, "1/1", 2 + 7, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeProbes fake;
    fake.appHealthError = c.appHealthError;
    // Has to exist before the run starts, so that the lines the steps log are captured.
    testing::LogCapture log;
    auto [result, progress] = runAndDrain(fake, c.selection);
    const auto& report = result.Report;

    EXPECT_EQ(report.ExecutionScore, c.score);
    EXPECT_EQ(progress.size(), c.progressRecords);
    EXPECT_EQ(result.Snapshots.size(), c.snapshots);
    for (const auto& step : *report.ExecutionLog.Steps) {
      SCOPED_TRACE(step.Name);
      // Maps the logged name back to the step number that selections use. An unknown name gives
      // -1, which no selection in the table contains.
      const int number = [&] {
        for (const auto& s : kSteps) {
          if (s.id == step.Name) return s.number;
        }
        return -1;
      }();
      const bool selected = c.selection.empty() || c.selection.contains(number);
      EXPECT_EQ(step.Attempted, selected);
      // An unselected step still has a log entry and a timing. It reads as successful with 0 ms,
      // so Attempted is what distinguishes it from a step that ran.
      if (!selected) {
        EXPECT_TRUE(step.Success);
        EXPECT_EQ(report.StepTimings->at(step.Name), 0);
      }
    }
    // The condition looks at step 4 alone, yet the checks also cover 5, 6 and 7. That holds
    // because no row selects any of those without 4; a new row such as {5} would need narrower
    // conditions.
    if (!c.selection.empty() && !c.selection.contains(4)) {
      EXPECT_EQ(report.PublicVelocimetroResult.Error, "Etapa ignorada pelo usuário");
      EXPECT_EQ(report.EstadualVelocimetroResult.Error, "Etapa ignorada pelo usuário");
      EXPECT_EQ(report.PublicSpeedtestResult.Error, "Etapa ignorada pelo usuário");
      EXPECT_FALSE(report.DeepHealthResults.has_value());
    }
    if (c.appHealthError) {
      EXPECT_FALSE(report.AppHealth.has_value());
      // The log follows step order, so index 3 is apphealth.
      const auto& entry = (*report.ExecutionLog.Steps)[3];
      EXPECT_FALSE(entry.Success);
      EXPECT_EQ(entry.Error, "todas as requisições falharam");
      EXPECT_TRUE(log.contains("ERRO DE EXECUÇÃO (apphealth): todas as requisições falharam"));
    }
  }
}

TEST(Runner, StateNetworkDecision) {
  // A row sets the network step's verdict and the quick check's answer, then states how often the
  // check is made, whether the suite runs, and what the report and log say.
  struct Case {
    std::string name;
    StepSelection selection;
    bool networkVerdict;
    bool httpCheckAnswers;
    int wantChecks;
    bool wantSuiteRun;
    bool wantDivergency;
    std::string wantError;
    std::string wantLog;
  };
  // With {5} the network step is skipped, so its verdict of true is never read: the skip sets the
  // state network to unreachable, the quick check answers yes, and the outcome matches the
  // divergence row.
  const Case cases[] = {
      {"reachable: no check", {}, true, false, 0, true, false, "", ""},
      {"divergence",
       {},
       false,
       true,
       1,
       true,
       true,
       "",
       "Divergência Detectada em 'Rede Estadual Acessível'."},
      {"unreachable",
       {},
       false,
       false,
       1,
       false,
       false,
       "Rede Estadual Inacessível (teste ignorado)",
       "INFO (velocimetro): Rede Estadual Inacessível. Ignorando teste."},
      {"network step skipped",
       {5},
       true,
       true,
       1,
       true,
       true,
       "",
       "INFO (diagnostics): Etapa 2 'nethealth' ignorada. Assumindo Rede Estadual inacessível."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeProbes fake;
    fake.estadualReachable = c.networkVerdict;
    fake.httpCheckAnswers = c.httpCheckAnswers;
    testing::LogCapture log;
    auto [result, progress] = runAndDrain(fake, c.selection);
    const auto& report = result.Report;

    EXPECT_EQ(fake.reachabilityChecks, c.wantChecks);
    // A full run also records the public URL from step 4, so a non-empty list would not prove that
    // the state-network suite ran.
    const bool suiteRan = std::find(fake.velocimetroURLs.begin(), fake.velocimetroURLs.end(),
                                    "http://127.0.0.1:1/estadual") != fake.velocimetroURLs.end();
    EXPECT_EQ(suiteRan, c.wantSuiteRun);
    EXPECT_EQ(report.NetHealth.EstadualDivergency, c.wantDivergency);
    EXPECT_EQ(report.EstadualVelocimetroResult.Error, c.wantError);
    const auto& entry = (*report.ExecutionLog.Steps)[5];
    EXPECT_TRUE(entry.Attempted);
    // Holds for the unreachable row too: leaving the test out is a result noted in the velocimetro
    // record, not a failure of the step.
    EXPECT_TRUE(entry.Success);
    // An empty wantLog means that the log is not checked, not that it must be empty.
    if (!c.wantLog.empty()) {
      EXPECT_TRUE(log.contains(c.wantLog));
    }
  }
}

TEST(Runner, ThrowingProbeBecomesTheStepsErrorAndTheRunGoesOn) {
  FakeProbes fake;
  // A copy whose members can be replaced one by one; the untouched ones still read from `fake`.
  Probes probes = fake.probes();
  probes.sysmetrics = []() -> base::Outcome<sysmetrics::Metrics> {
    throw std::runtime_error("resource temporarily unavailable");
  };
  probes.apphealth = [](const std::vector<config::EndpointConfig>&,
                        base::Duration) -> base::Outcome<json::List<apphealth::EndpointResult>> {
    // An int does not derive from std::exception and has no what(), so the step must fall back to
    // the text for an unknown type.
    throw 42;
  };
  probes.estadualReachable = [](const std::string&) -> bool { throw std::bad_alloc(); };
  // Without this the network step would report the state network as reachable, and step 5 would
  // never call the throwing check.
  fake.estadualReachable = false;

  base::Channel<Progress> channel;
  std::vector<Progress> records;
  std::thread reader([&] {
    while (auto record = channel.Receive()) records.push_back(*record);
  });
  testing::LogCapture log;
  RunResult result = Runner(probes, "", "").Run({}, channel, testConfig());
  reader.join();

  // A step that throws still sends its completion record, so the count is the same as in a run
  // without failures.
  EXPECT_EQ(records.size(), 16u);
  const auto& steps = *result.Report.ExecutionLog.Steps;
  EXPECT_EQ(steps[1].Error, "erro inesperado: resource temporarily unavailable");
  EXPECT_EQ(steps[3].Error, "erro inesperado de tipo desconhecido");
  EXPECT_EQ(steps[5].Error, "erro inesperado: std::bad_alloc");
  // Steps 1, 3 and 5 fail, leaving 8 - 3 = 5 successes.
  EXPECT_EQ(result.Report.ExecutionScore, "5/8");
  EXPECT_TRUE(log.contains("ERRO DE EXECUÇÃO (sysmetrics): erro inesperado: "));
}

// Steps whose probe this build lacks: no made-up figures, and the speed tests
// say why in their records.
TEST(Runner, MissingProbesAreReportedAsNotAvailable) {
  FakeProbes fake;
  Probes probes = fake.probes();
  // An empty probe makes the row's `built` function return false. Clearing velocimetro takes out
  // two steps, 4 and 5, so four assignments disable five steps.
  probes.apphealth = nullptr;
  probes.velocimetro = nullptr;
  probes.publicSpeedtest = nullptr;
  probes.deephealth = nullptr;

  base::Channel<Progress> channel;
  // The records are of no interest here, but they must still be taken off the channel until it
  // closes.
  std::thread reader([&] {
    while (channel.Receive()) {
    }
  });
  RunResult result = Runner(probes, "", "").Run({}, channel, testConfig());
  reader.join();

  const auto& report = result.Report;
  const auto text = [](const char* id) {
    return std::string("etapa '") + id + "' não disponível nesta versão do cliente";
  };
  EXPECT_EQ(report.PublicVelocimetroResult.Error, text("velocimetro_internet"));
  EXPECT_EQ(report.EstadualVelocimetroResult.Error, text("velocimetro_estadual"));
  EXPECT_EQ(report.PublicSpeedtestResult.Error, text("public_speedtest"));
  EXPECT_FALSE(report.AppHealth.has_value());
  EXPECT_FALSE(report.DeepHealthResults.has_value());
  const auto& steps = *report.ExecutionLog.Steps;
  for (const int number : {3, 4, 5, 6, 7}) {
    SCOPED_TRACE(number);
    // A step without a probe counts as attempted and failed, unlike an unselected step, which is
    // not attempted and counts as a success.
    EXPECT_TRUE(steps[number].Attempted);
    EXPECT_FALSE(steps[number].Success);
    // The id is a string_view, which does not promise a terminating null, so it is copied into a
    // string first. That temporary lives until the whole expression has been evaluated.
    EXPECT_EQ(steps[number].Error, text(std::string(kSteps[number].id).c_str()));
  }
  EXPECT_EQ(fake.reachabilityChecks, 0);
  // Only steps 0, 1 and 2 still have their probes, and the five others stay in the denominator.
  EXPECT_EQ(report.ExecutionScore, "3/8");
}

}  // namespace
}  // namespace kavrilo::diagnostics
