/*
 * Tests the methods the page can call and the window shell's rules for runs and restarts, without
 * a real window or network. A recording window stands in for the platform's context, and the
 * controller gets parts with a fixed update answer and a fake installation. The App tests go
 * through the bound methods, FormatReportToString or Startup, while the shell tests drive
 * WindowShell directly and compare its flags with what the window received. Where the update task
 * runs, results are read only after the App has been destroyed, because its destructor waits for
 * the thread.
 */
#include "main/app.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "json/json.h"
#include "presenter/report_text.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace kavrilo::app {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Pair;

// A window that records what the controller sends it; calls may come from
// the start-up task's thread.
class RecordingWindow : public platform::shell::Context {
 public:
  // Answers at once, so an update task that asks something is not left waiting for a user.
  base::Outcome<std::string> ShowDialog(const platform::shell::MessageDialog& d) override {
    std::lock_guard lock(mu_);
    dialogs.push_back(d.Title);
    return {"OK", {}};
  }
  void Quit() override {
    std::lock_guard lock(mu_);
    ++quits;
  }
  base::Outcome<std::vector<platform::shell::Screen>> Screens() override { return {}; }
  void SetPosition(int, int) override {}
  void SetSize(int, int) override {}
  void Emit(std::string_view event, std::string json) override {
    std::lock_guard lock(mu_);
    events.emplace_back(event, std::move(json));
  }

  // Public and read by the tests without the lock, so a test must first let any thread that writes
  // to them end.
  std::vector<std::pair<std::string, std::string>> events;
  std::vector<std::string> dialogs;
  int quits = 0;

 private:
  std::mutex mu_;
};

// Parts that never reach the network: no probes (no test here runs), a
// fixed update answer and a recorded installation.
ControllerParts offlineParts(selfupdater::UpdateCheck check, std::vector<std::string>* installs) {
  ControllerParts parts;
  // A loopback address, so a request made by mistake would not leave the machine.
  parts.settings.ServerAPI = "http://127.0.0.1:9";
  parts.printOut = [](std::string_view) {};
  // The answer is captured by value, because the function object outlives this call.
  parts.checkForUpdate = [check](std::string_view) {
    return base::Outcome<selfupdater::UpdateCheck>{check, {}};
  };
  // Reports success without installing anything and records only the kind. installs may be null;
  // otherwise the vector must outlive the App that receives these parts.
  parts.applyUpdate = [installs](std::string_view, std::string_view kind) {
    if (installs) installs->emplace_back(kind);
    return base::Error();
  };
  return parts;
}

constexpr const char* kFixtureReport =
    R"({"report":{"id":"0f1e2d3c4b5a69788796a5b4c3d2e1f0","public_id":"LOC-42"}})";

TEST(AppTest, StubRunThroughTheBoundMethods) {
  testing::TempDir dir;
  // The name has to match report-*.json, the pattern the stub loader looks for.
  dir.WriteFile("report-a.json", kFixtureReport);
  testing::ScopedEnv env;
  env.Set("KAVRILO_STUB_MODE", "true");
  ControllerParts parts = offlineParts({}, nullptr);
  parts.stubDirectory = dir.path();
  App app(std::move(parts));
  const auto options = app.WindowOptions(false);

  // The page's argument list is empty here; noArgs discards it.
  auto [stub, stubErr] = options.Methods.at("IsStubMode")("[]");
  ASSERT_FALSE(stubErr);
  EXPECT_EQ(stub, "true");

  auto [resultJSON, err] = options.Methods.at("GetStubReport")("[]");
  ASSERT_FALSE(err) << err.message();
  FullDiagnosticsResult result;
  // Decode returns an error object that tests false on success, hence ASSERT_FALSE.
  ASSERT_FALSE(json::Decode(resultJSON, result));
  EXPECT_EQ(result.UploadStatus, kStubLoaded);
  EXPECT_EQ(result.Report.Report.ID, "0f1e2d3c4b5a69788796a5b4c3d2e1f0");
  EXPECT_EQ(result.Report.Report.PublicID, "LOC-42");

  // The page sends the report it kept back as the call's only argument.
  auto [reportJSON, encodeErr] = json::Encode(result.Report);
  ASSERT_FALSE(encodeErr);
  // The brackets turn the encoded report into an argument list of one, the form
  // FormatReportToString expects.
  auto [textJSON, formatErr] = options.Methods.at("FormatReportToString")("[" + reportJSON + "]");
  ASSERT_FALSE(formatErr) << formatErr.message();
  std::string text;
  // The method returns the text as a JSON string; decoding removes the quotes and escapes before
  // the comparison with the formatter's own output.
  ASSERT_FALSE(json::Decode(textJSON, text));
  EXPECT_EQ(text, presenter::FormatFullReport(result.Report));
  EXPECT_THAT(text, HasSubstr("LOC-42"));
}

// Stub mode is on but the directory is empty, so the call must give an error and no value.
TEST(AppTest, StubErrorsRejectTheCall) {
  testing::TempDir dir;
  testing::ScopedEnv env;
  env.Set("KAVRILO_STUB_MODE", "true");
  ControllerParts parts = offlineParts({}, nullptr);
  parts.stubDirectory = dir.path();
  App app(std::move(parts));
  auto [json, err] = app.WindowOptions(false).Methods.at("GetStubReport")("[]");
  EXPECT_EQ(json, "");
  EXPECT_THAT(err.message(), HasSubstr("nenhum arquivo 'report-*.json' encontrado"));
}

// The first five inputs fail in decoding: cut short, empty, not a list, and elements of the wrong
// type. The last two decode, since {} is accepted as a report, and fail on the count.
TEST(AppTest, FormatReportToStringRefusesWhatIsNotOneReport) {
  const struct {
    const char* args;
    const char* want;
  } cases[] = {
      {"[{\"report\":", "falha ao decodificar o JSON do relatório: "},
      {"", "falha ao decodificar o JSON do relatório: "},
      {R"({"report":{}})", "falha ao decodificar o JSON do relatório: "},
      {"[42]", "falha ao decodificar o JSON do relatório: "},
      {R"([{"report":{"id":7}}])", "falha ao decodificar o JSON do relatório: "},
      {"[]", "esperado um relatório como argumento, recebidos 0"},
      {"[{},{}]", "esperado um relatório como argumento, recebidos 2"},
  };
  // Default parts are enough, as FormatReportToString does not use the controller.
  App app(offlineParts({}, nullptr));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    auto [text, err] = app.FormatReportToString(c.args);
    EXPECT_EQ(text, "");
    // A substring match, because the decoder's own message follows the prefix in the decoding
    // cases.
    EXPECT_THAT(err.message(), HasSubstr(c.want));
  }
}

TEST(WindowShellTest, ForwardsEventsDialogsAndQuitOnceAttached) {
  RecordingWindow window;
  WindowShell shell;
  // Before the window exists nothing reaches it, and a dialog cannot wait.
  shell.EmitUploadStatus("cedo");
  auto [early, earlyErr] = shell.ShowDialog({.Title = "cedo"});
  EXPECT_TRUE(earlyErr);
  // Sets the shell's restart flags but reaches no window, so only the second Quit below is
  // counted.
  shell.Quit();

  shell.Attach(window);
  shell.EmitProgress({.StepID = "nethealth", .Message = "Rede", .Status = "OK", .DurationMs = 12});
  shell.EmitUploadStatus("Tentativa \"2\" de 4");
  shell.EmitUpdateAvailable("1.2.0");
  auto [answer, err] = shell.ShowDialog({.Title = "Pergunta"});
  EXPECT_FALSE(err);
  EXPECT_EQ(answer, "OK");
  shell.Quit();

  // The exact list also proves that the event sent before Attach was dropped and not delivered
  // late.
  EXPECT_THAT(
      window.events,
      ElementsAre(Pair("progress_update",
                       R"({"StepID":"nethealth","Message":"Rede","Status":"OK","DurationMs":12})"),
                  Pair("upload_status", R"("Tentativa \"2\" de 4")"),
                  Pair("update_available", "\"1.2.0\"")));
  EXPECT_THAT(window.dialogs, ElementsAre("Pergunta"));
  EXPECT_EQ(window.quits, 1);
}

TEST(WindowShellTest, OneRunAtATime) {
  WindowShell shell;
  ASSERT_FALSE(shell.BeginRun());
  EXPECT_EQ(shell.BeginRun().message(), kRunInProgress);
  shell.EndRun();
  // EndRun clears running_, so the next run is accepted.
  EXPECT_FALSE(shell.BeginRun());
}

// No run has begun, so there are no results to lose: Quit closes the window directly and sends no
// update_installed event. A run is refused afterwards although none is in progress.
TEST(WindowShellTest, AnUpdateBeforeAnyRunRestartsAtOnce) {
  RecordingWindow window;
  WindowShell shell;
  shell.Attach(window);
  shell.Quit();
  EXPECT_TRUE(shell.Restarting());
  EXPECT_EQ(window.quits, 1);
  EXPECT_TRUE(window.events.empty());
  EXPECT_EQ(shell.BeginRun().message(), kRestartPending);
}

// A run's summary is what the user came for: an update installed while a
// run goes on, or after one, never closes the window by itself.
TEST(WindowShellTest, AnUpdateAfterARunHasBegunOffersTheRestart) {
  // Both orders must give the same offer, because Quit looks at whether a run ever began, not at
  // whether one is still going.
  for (const bool runEndsFirst : {false, true}) {
    SCOPED_TRACE(runEndsFirst ? "after the run" : "during the run");
    RecordingWindow window;
    WindowShell shell;
    shell.Attach(window);
    ASSERT_FALSE(shell.BeginRun());
    if (runEndsFirst) shell.EndRun();
    // No update is installed yet. RestartNow tests that before running_, so the message is the
    // same with the run ended or in progress.
    EXPECT_EQ(shell.RestartNow().message(), "nenhuma atualização foi instalada");

    shell.Quit();
    EXPECT_FALSE(shell.Restarting());
    EXPECT_EQ(window.quits, 0);
    EXPECT_THAT(window.events, ElementsAre(Pair("update_installed", "null")));
    if (!runEndsFirst) {
      // The refused restart must leave the offer standing: after EndRun, the RestartNow below
      // succeeds.
      EXPECT_EQ(shell.RestartNow().message(), kRestartDuringRun);
      shell.EndRun();
    }
    // The run has ended in both cases by now, so this refusal comes from the pending restart and
    // not from running_.
    EXPECT_EQ(shell.BeginRun().message(), kRestartPending);
    EXPECT_EQ(window.quits, 0);

    // Only this request closes the window, so quits goes from 0 to 1 here.
    EXPECT_FALSE(shell.RestartNow());
    EXPECT_TRUE(shell.Restarting());
    EXPECT_EQ(window.quits, 1);
  }
}

// Each case fixes the update answer and lists what the window and the installer must have seen. In
// the mandatory case the dialog is answered OK, the installation is recorded as gui, and Quit
// closes the window at once because no run has begun.
TEST(AppTest, StartupRunsTheUpdateCheckOnItsOwnThread) {
  const struct {
    const char* name;
    selfupdater::UpdateCheck check;
    std::vector<std::pair<std::string, std::string>> wantEvents;
    std::vector<std::string> wantDialogs;
    std::vector<std::string> wantInstalls;
    int wantQuits;
  } cases[] = {
      {"optional: only the event",
       {.Available = true, .LatestVersion = "2.0.0"},
       {{"update_available", "\"2.0.0\""}},
       {},
       {},
       0},
      {"mandatory: told, installed, quit",
       {.Available = true, .Mandatory = true, .LatestVersion = "3.0.0"},
       {},
       {"Atualização Obrigatória"},
       {"gui"},
       1},
      {"none", {}, {}, {}, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingWindow window;
    std::vector<std::string> installs;
    {
      // The App is declared after the window and the installs list and lives in its own block, so
      // its thread has ended before either is read or destroyed.
      App app(offlineParts(c.check, &installs));
      app.Startup(window);
    }  // the destructor waits for the task
    EXPECT_EQ(window.events, c.wantEvents);
    EXPECT_EQ(window.dialogs, c.wantDialogs);
    EXPECT_EQ(installs, c.wantInstalls);
    EXPECT_EQ(window.quits, c.wantQuits);
  }
}

}  // namespace
}  // namespace kavrilo::app
