/*
 * Tests the controller through its public methods, with ControllerParts filled with fakes and
 * FakeShell recording what would reach the window. Tests that upload talk to an HTTP server on the
 * loopback interface, and files go to a temporary directory. LogCapture is set up before the call
 * under test, so its log lines can be checked afterwards. The table tests build a new shell and
 * controller for each case, so recorded counts start at zero.
 */
#include "main/controller.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <mutex>

#include "json/json.h"
#include "report/report_file.h"
#include "support/log_capture.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"

namespace kavrilo::app {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// Records each call under a mutex, because progress comes from the controller's forwarding thread
// while details and upload events come from elsewhere. The tests read the public fields without
// the lock, which holds up because they do so after the controller's method has returned and its
// thread is joined.
class FakeShell : public Shell {
 public:
  void EmitProgress(const diagnostics::Progress& p) override {
    std::lock_guard lock(mu_);
    progress.push_back(p);
  }
  void EmitUploadStatus(const std::string& text) override {
    std::lock_guard lock(mu_);
    uploadStatus.push_back(text);
  }
  void EmitUploadStarted() override {
    std::lock_guard lock(mu_);
    ++uploadsStarted;
  }
  // Nothing here checks installation progress, so the call is dropped.
  void EmitUpdateProgress(std::size_t) override {}
  void EmitProgressDetail(const diagnostics::ProgressDetail& d) override {
    std::lock_guard lock(mu_);
    details.push_back(d);
  }
  void EmitUpdateAvailable(const std::string& version) override {
    std::lock_guard lock(mu_);
    updateAvailable.push_back(version);
  }
  base::Outcome<std::string> ShowDialog(const platform::shell::MessageDialog& dialog) override {
    std::lock_guard lock(mu_);
    dialogs.push_back(dialog);
    // The dialog is recorded before this answer, so a dialog that "fails" still appears in
    // dialogs. The flag applies to every dialog of the case, not just the first.
    return {dialogFails ? "" : "OK", dialogFails ? base::Error("sem tela") : base::Error()};
  }
  void Quit() override {
    std::lock_guard lock(mu_);
    ++quits;
  }

  std::vector<diagnostics::Progress> progress;
  std::vector<diagnostics::ProgressDetail> details;
  std::vector<std::string> uploadStatus, updateAvailable;
  std::vector<platform::shell::MessageDialog> dialogs;
  int quits = 0;
  int uploadsStarted = 0;
  bool dialogFails = false;

 private:
  std::mutex mu_;
};

// Parts for runs of step 0 only, with a fake preflight and pass-through grading.
ControllerParts runParts(const std::string& serverAPI, std::vector<std::string>& printed) {
  ControllerParts parts;
  parts.settings.ServerAPI = serverAPI;
  parts.settings.APIKey = "tok";
  parts.probes.preflight = [] {
    return base::Outcome<preflight::Capabilities>{{.CanPing = true}, {}};
  };
  // Passes its inputs through and sets one recognisable status, so a test can tell that the graded
  // report, not the raw one, ended up in the result.
  parts.analyze = [](json::List<statuspage::Snapshot> snapshots, report::FullReport report) {
    report::AnalyzedReport analyzed{.Report = report, .Analysis = {}, .StatusPage = snapshots};
    analyzed.Analysis.OverallStatus = "✅ Bom";
    return analyzed;
  };
  // Keeps a reference to the caller's vector, which therefore has to outlive the controller made
  // from these parts.
  parts.printOut = [&printed](std::string_view text) { printed.emplace_back(text); };
  // Returns at once, so the retries of a refused upload cost the test no waiting time.
  parts.uploadSleep = [](base::Duration) {};
  return parts;
}

TEST(RunFullDiagnostics, UploadOutcomesAndTheSavedReport) {
  struct Case {
    std::string name;
    int status;
    std::string body;
    bool upload;
    // Compared as a prefix of the final upload status, not as the whole text.
    std::string wantStatusPrefix;
    std::string wantPublicID;
    size_t wantRequests;
    size_t wantRetryEvents;
    std::vector<std::string> wantPrinted;  // $ID stands for the session identifier
  };
  // The second body isn't JSON: its whole text becomes the message and no locator is found, which
  // leaves the two spaces after "PublicID:" in the expected line. The refused case expects one
  // status text fewer than requests, 3 against 4, and no success line after the opening one.
  const Case cases[] = {
      {"stored with a locator",
       201,
       R"({"success":true,"message":"ok","public_id":"LOC-7"})",
       true,
       "✅ Relatório enviado com sucesso!",
       "LOC-7",
       1,
       0,
       {"INFO: Enviando relatório para o servidor central...\n",
        "SUCESSO: ok (PublicID: LOC-7 - ID: $ID)\n", "✅ Relatório enviado com sucesso!\n"}},
      {"stored without a locator",
       200,
       "gravado",
       true,
       "✅ Relatório enviado com sucesso!",
       "",
       1,
       0,
       {"INFO: Enviando relatório para o servidor central...\n",
        "SUCESSO: gravado (PublicID:  - ID: $ID)\n", "✅ Relatório enviado com sucesso!\n"}},
      {"refused after its retries",
       503,
       R"({"message":"manutenção"})",
       true,
       "❌ Falha no envio: falha após 4 tentativas. Último erro: servidor ocupado ou instável "
       "(503): manutenção",
       "",
       4,
       3,
       {"INFO: Enviando relatório para o servidor central...\n"}},
      {"not uploaded", 201, "{}", false, "Envio ao servidor central não solicitado.", "", 0, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::LoopbackServer server;
    testing::TempDir dir;
    // Atomic because the handler runs on the server's thread while the test's own thread reads the
    // counters.
    std::atomic<int> requests{0};
    // -1 means that no request arrived, which can't be mistaken for an empty directory's 0.
    std::atomic<int> filesAtFirstRequest{-1};
    server.server().Post("/report", [&](const httplib::Request& req, httplib::Response& res) {
      if (++requests == 1) {
        // Counts the directory's entries while the first request is being answered. A count of 1
        // proves that the report file was written before the upload began.
        filesAtFirstRequest = static_cast<int>(
            std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()));
      }
      EXPECT_EQ(req.get_header_value("Authorization"), "Bearer tok");
      res.status = c.status;
      res.set_content(c.body, "application/json");
    });
    server.Start();
    std::string base = server.url("");
    base.pop_back();

    std::vector<std::string> printed;
    FakeShell shell;
    testing::LogCapture log;
    const Controller controller(runParts(base, printed), shell);
    int saves = 0;
    auto [run, err] = controller.RunFullDiagnostics({.sourceType = "cli",
                                                     .steps = {0},
                                                     .upload = c.upload,
                                                     .save = [&](const report::AnalyzedReport& r) {
                                                       // Counts the calls but still writes the real file,
                                                       // so both the number of saves and the final content
                                                       // can be checked.
                                                       ++saves;
                                                       return report::SaveReportIn(r, dir.path());
                                                     }});
    ASSERT_FALSE(err) << err.message();

    const auto& result = run.Result;
    const std::string id = result.Report.Report.ID;
    // The identifier is 16 random bytes written in hexadecimal, two digits for each byte.
    EXPECT_EQ(id.size(), 32u);
    EXPECT_THAT(result.UploadStatus, StartsWith(c.wantStatusPrefix));
    EXPECT_EQ(result.Report.Report.PublicID, c.wantPublicID);
    EXPECT_EQ(result.Report.Report.Source.Type, "cli");
    EXPECT_EQ(result.Report.Analysis.OverallStatus, "✅ Bom");
    EXPECT_EQ(requests, static_cast<int>(c.wantRequests));
    EXPECT_EQ(shell.uploadStatus.size(), c.wantRetryEvents);
    for (const auto& text : shell.uploadStatus) {
      EXPECT_TRUE(log.contains("AVISO (GUI): " + text));
    }
    std::vector<std::string> wantPrinted = c.wantPrinted;
    // The identifier is random and known only once the run is over, so the placeholder is filled
    // in here; 3 is the length of "$ID". A case that prints nothing has no lines to fill.
    for (auto& line : wantPrinted) {
      if (auto at = line.find("$ID"); at != std::string::npos) line.replace(at, 3, id);
    }
    EXPECT_EQ(printed, wantPrinted);
    if (result.UploadStatus.starts_with("❌")) {
      EXPECT_TRUE(log.contains(result.UploadStatus));
    }

    ASSERT_THAT(shell.progress, Not(IsEmpty()));
    EXPECT_EQ(shell.progress.front().StepID, "preflight");
    EXPECT_EQ(shell.progress.front().Status, diagnostics::kStatusRunning);

    // Saved before the upload started, and again once the locator came.
    if (c.wantRequests > 0) {
      EXPECT_EQ(filesAtFirstRequest, 1);
    }
    EXPECT_EQ(shell.uploadsStarted, c.upload ? 1 : 0);
    // The first save succeeds in these cases, so a second one happens only when a locator came
    // back: two saves for LOC-7, one for the others.
    EXPECT_EQ(saves, c.wantPublicID.empty() ? 1 : 2);
    EXPECT_EQ(result.SavedPath, run.SavedPath);
    EXPECT_EQ(result.SaveError, "");
    EXPECT_FALSE(run.SaveError);
    EXPECT_EQ(run.SavedPath, (dir.path() / ("report-" + id + ".json")).string());
    const std::string saved = testing::ReadFile(run.SavedPath);
    // Compares two truth values: the key must be in the file when a locator is expected and absent
    // when it isn't. Finding it also proves that the second save replaced the first file, which
    // was written before the locator was known.
    EXPECT_EQ(saved.find("\"public_id\"") != std::string::npos, !c.wantPublicID.empty());
  }
}

// A server that echoes the token (with '/' escaped, as many JSON encoders do),
// sends terminal escapes and line breaks, and rejects at length before it
// stores the report.
TEST(RunFullDiagnostics, ServerTextsReachTheTerminalAndTheLogMaskedAndHarmless) {
  // The slashes matter: escaped as \/ in the server's answer, the token no longer matches its
  // plain spelling, so masking has to recognise the escaped form as well.
  const std::string token = "s3cr3t/T0ken/abc";
  const std::string echoed = R"(Bearer s3cr3t\/T0ken\/abc)";
  // The first answer rejects with a message of more than 5000 characters, and the second accepts
  // with control characters in both the message and the locator. The run has to try again after
  // the 400 to reach the second one.
  const std::vector<std::pair<int, std::string>> answers = {
      {400, R"({"message":"token )" + echoed + " recusado " + std::string(5000, 'x') + R"("})"},
      {201, R"({"message":"recebido de )" + echoed +
                R"(\u001b]0;owned\u0007",)"
                R"("public_id":"P-1\u001b[2J\n2026/01/01 00:00:00 forjada"})"},
  };
  testing::LoopbackServer server;
  std::atomic<std::size_t> requests{0};
  server.server().Post("/report", [&](const httplib::Request&, httplib::Response& res) {
    // The index is the request count before this request, held at the last entry: requests 0 and 1
    // get their own answers, and a further one would get the second answer again instead of
    // reading past the end.
    const auto& [status, body] = answers[std::min<std::size_t>(requests++, answers.size() - 1)];
    res.status = status;
    res.set_content(body, "application/json");
  });
  server.Start();
  std::string base = server.url("");
  base.pop_back();

  testing::TempDir dir;
  std::vector<std::string> printed;
  FakeShell shell;
  testing::LogCapture log;
  ControllerParts parts = runParts(base, printed);
  // Replaces the plain token from runParts before the parts move into the controller.
  parts.settings.APIKey = token;
  const Controller controller(std::move(parts), shell);
  auto [run, err] = controller.RunFullDiagnostics(
      {.sourceType = "cli", .steps = {0}, .upload = true, .save = [&](const auto& r) {
         return report::SaveReportIn(r, dir.path());
       }});
  ASSERT_FALSE(err) << err.message();
  EXPECT_EQ(requests, 2u);
  EXPECT_EQ(run.Result.UploadStatus, "✅ Relatório enviado com sucesso!");

  const std::string id = run.Result.Report.Report.ID;
  // Control characters are expected as visible text: escape as \x1b, bell as \x07 and the line
  // break as \x0a. The forged log entry after that break therefore stays on the line that began
  // with SUCESSO.
  EXPECT_THAT(printed, ElementsAre(HasSubstr("Enviando"),
                                   "SUCESSO: recebido de Bearer ***\\x1b]0;owned\\x07 (PublicID: "
                                   "P-1\\x1b[2J\\x0a2026/01/01 00:00:00 forjada - ID: " +
                                       id + ")\n",
                                   "✅ Relatório enviado com sucesso!\n"));
  // Without this check the loop below would pass on an empty log.
  ASSERT_FALSE(log.lines().empty());
  for (const std::string& line : log.lines()) {
    // Looks for the part between the slashes, which is spelt the same in the plain and the escaped
    // token, so one check finds a leak of either form.
    EXPECT_THAT(line, Not(HasSubstr("T0ken")));
    EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
    EXPECT_LT(line.size(), 400u) << "the server's long message is cut in the log";
  }
  EXPECT_TRUE(log.contains("envio rejeitado (400): token Bearer *** recusado xxx"));
  for (const std::string& text : shell.uploadStatus) EXPECT_THAT(text, Not(HasSubstr("T0ken")));

  // The stored report keeps the server's locator exactly (JSON escapes it).
  EXPECT_EQ(run.Result.Report.Report.PublicID, "P-1\x1b[2J\n2026/01/01 00:00:00 forjada");
  EXPECT_THAT(testing::ReadFile(run.SavedPath),
              HasSubstr(R"(P-1\u001b[2J\n2026/01/01 00:00:00 forjada")"));
}

TEST(RunFullDiagnostics, AFailedSaveIsLoggedAndTheResultStillReturned) {
  std::vector<std::string> printed;
  FakeShell shell;
  testing::LogCapture log;
  // The address is never contacted, since this run doesn't upload.
  const Controller controller(runParts("http://127.0.0.1:9", printed), shell);
  auto [run, err] = controller.RunFullDiagnostics(
      {.steps = {0}, .upload = false, .save = [](const report::AnalyzedReport&) {
         return base::Outcome<std::string>{{}, base::Error("disco cheio")};
       }});
  ASSERT_FALSE(err);
  EXPECT_EQ(run.SaveError.message(), "disco cheio");
  EXPECT_EQ(run.Result.SaveError, "disco cheio");
  // A failed save leaves the path empty, so the page gets the error text and no file name.
  EXPECT_EQ(run.Result.SavedPath, "");
  EXPECT_TRUE(log.contains("AVISO: Falha ao salvar relatório local: disco cheio"));
  // The request named no source type, so this is the default from RunRequest.
  EXPECT_EQ(run.Result.Report.Report.Source.Type, "gui");
}

TEST(RunFullDiagnostics, ASaveThatFailedBeforeTheUploadIsTriedAgainAfterIt) {
  testing::LoopbackServer server;
  // With 503 to every attempt no locator ever arrives, so the second save can only come from the
  // failure of the first.
  server.server().Post("/report",
                       [](const httplib::Request&, httplib::Response& res) { res.status = 503; });
  server.Start();
  std::string base = server.url("");
  base.pop_back();
  std::vector<std::string> printed;
  FakeShell shell;
  testing::LogCapture log;
  const Controller controller(runParts(base, printed), shell);
  int saves = 0;
  auto [run, err] = controller.RunFullDiagnostics(
      {.steps = {0}, .save = [&](const report::AnalyzedReport&) {
         // Fails on the first call and succeeds from the second on, without touching the disk.
         return ++saves == 1 ? base::Outcome<std::string>{{}, base::Error("disco cheio")}
                             : base::Outcome<std::string>{"/tmp/r.json", {}};
       }});
  ASSERT_FALSE(err);
  EXPECT_EQ(saves, 2);
  // The later success clears the earlier error, both in the run and in the page's result, and puts
  // its path in both.
  EXPECT_FALSE(run.SaveError);
  EXPECT_EQ(run.SavedPath, "/tmp/r.json");
  EXPECT_EQ(run.Result.SavedPath, "/tmp/r.json");
  EXPECT_EQ(run.Result.SaveError, "");
}

// What a probe says while it runs reaches the shell tagged with its step, and
// each finished step hands over the report so far.
TEST(RunFullDiagnostics, ProbeDetailsAndTheReportAfterEachStep) {
  std::vector<std::string> printed;
  FakeShell shell;
  testing::LogCapture log;
  ControllerParts parts = runParts("http://127.0.0.1:9", printed);
  // Copied before parts is moved into the controller, so that the probe, and the check after the
  // run, can still reach the relay the controller listens to.
  auto relay = parts.probes.detail;
  parts.probes.sysmetrics = [relay] {
    // A value of -1 has to come through unchanged, as the expected details below show. The probe
    // doesn't name its step: the "sysmetrics" tag is added on the way to the shell.
    relay->Report("processos", -1);
    relay->Report("download", 12.5);
    return base::Outcome<sysmetrics::Metrics>{{}, {}};
  };
  const Controller controller(std::move(parts), shell);
  std::vector<std::string> scores;
  std::vector<size_t> logged;
  auto [run, err] = controller.RunFullDiagnostics(
      {.steps = {0, 1},
       .upload = false,
       .save =
           [](const report::AnalyzedReport&) {
             return base::Outcome<std::string>{"r", {}};
           },
       .onStepEnded =
           [&](const report::FullReport& sofar, const std::vector<statuspage::Snapshot>&) {
             scores.push_back(sofar.ExecutionScore);
             logged.push_back(sofar.ExecutionLog.Steps->size());
           }});
  ASSERT_FALSE(err);
  EXPECT_THAT(shell.details,
              ElementsAre(diagnostics::ProgressDetail{"sysmetrics", "processos", -1},
                          diagnostics::ProgressDetail{"sysmetrics", "download", 12.5}));
  // The callback comes eight times although two steps were selected. The other six are logged too,
  // so the log grows from 1 to 8, but they don't count in the score, which stays at 2/2 after the
  // second step.
  EXPECT_THAT(scores, ElementsAre("1/1", "2/2", "2/2", "2/2", "2/2", "2/2", "2/2", "2/2"));
  EXPECT_THAT(logged, ElementsAre(1, 2, 3, 4, 5, 6, 7, 8));
  // Outside a run nothing is relayed.
  relay->Report("tarde demais");
  EXPECT_EQ(shell.details.size(), 2u);
}

TEST(FullDiagnosticsResult, CarriesWhereTheReportWasSavedOnlyWhenKnown) {
  FullDiagnosticsResult result{.Report = {}, .UploadStatus = "x"};
  auto [bare, bareErr] = json::Encode(result);
  ASSERT_FALSE(bareErr);
  // This search covers savedPath only, because "saveError" doesn't contain "saved". The next check
  // covers both, since nothing may follow uploadStatus.
  EXPECT_EQ(bare.find("saved"), std::string::npos);
  EXPECT_TRUE(bare.ends_with(R"("uploadStatus":"x"})")) << bare;
  result.SavedPath = "/p/r.json";
  result.SaveError = "e";
  auto [full, fullErr] = json::Encode(result);
  ASSERT_FALSE(fullErr);
  // The order is that of the calls in FullDiagnosticsResult::fields, so moving a field there
  // breaks this text.
  EXPECT_TRUE(full.ends_with(R"("uploadStatus":"x","savedPath":"/p/r.json","saveError":"e"})"))
      << full;
}

TEST(StubMode, OnlyTheExactTextTrue) {
  struct Case {
    std::optional<std::string> value;
    bool want;
  };
  // The last two cases differ: the empty text is a variable that is set but empty, while {} makes
  // an empty optional, a variable that isn't set.
  const Case cases[] = {{"true", true}, {"TRUE", false}, {"1", false}, {"", false}, {{}, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.value_or("<unset>"));
    FakeShell shell;
    ControllerParts parts;
    parts.env = [&](const std::string& name) {
      // Answers for this one name and reports every other variable as unset, so asking for a
      // different name would fail the "true" case.
      return name == "KAVRILO_STUB_MODE" ? c.value : std::nullopt;
    };
    EXPECT_EQ(Controller(parts, shell).IsStubMode(), c.want);
  }
}

TEST(GetStubReport, ReadsTheFirstReportFileByName) {
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> dirs;
    std::vector<std::string> fifos;  // not directories, yet no file to read
    bool missingDirectory;
    std::string wantID;     // when it succeeds
    std::string wantError;  // prefix; $DIR stands for the directory
  };
  // In the first case the directory report-0.json sorts ahead of both files and must be passed
  // over, and the unknown "extra" member must not stop the decoding. In the pipe case
  // report-a.json comes before a readable report-b.json, yet an error is expected: the first match
  // that isn't a directory decides, with no falling back to the next.
  const Case cases[] = {
      {"name order, directories skipped",
       {{"report-b.json", R"({"report":{"id":"b"}})"},
        {"report-a.json", R"({"report":{"id":"a","public_id":"P"},"extra":true})"},
        {"report-a.txt", "x"}},
       {"report-0.json"},
       {},
       false,
       "a",
       ""},
      {"none there",
       {{"notes.json", "{}"}},
       {"report-x.json"},
       {},
       false,
       "",
       "nenhum arquivo 'report-*.json' encontrado no diretório $DIR"},
      {"not JSON",
       {{"report-a.json", "{oops"}},
       {},
       {},
       false,
       "",
       "falha ao decodificar o JSON do relatório: json: "},
      // A pipe would block a plain read for ever; it is refused at once.
      {"not a regular file",
       {{"report-b.json", R"({"report":{"id":"b"}})"}},
       {},
       {"report-a.json"},
       false,
       "",
       "falha ao ler o arquivo de relatório $DIR/report-a.json: "},
      {"directory missing",
       {},
       {},
       {},
       true,
       "",
       "não foi possível ler o diretório de relatórios: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    for (const auto& [name, content] : c.files) dir.WriteFile(name, content);
    for (const auto& name : c.dirs) fs::create_directory(dir.path() / name);
    for (const auto& name : c.fifos) ASSERT_EQ(mkfifo((dir.path() / name).c_str(), 0600), 0);
    std::vector<std::string> printed;
    FakeShell shell;
    ControllerParts parts;
    // The missing case points at a name that was never created inside the temporary directory.
    parts.stubDirectory = c.missingDirectory ? dir.path() / "missing" : dir.path();
    parts.printOut = [&](std::string_view text) { printed.emplace_back(text); };

    auto [result, err] = Controller(parts, shell).GetStubReport();
    if (c.wantError.empty()) {
      ASSERT_FALSE(err) << err.message();
      EXPECT_EQ(result.Report.Report.ID, c.wantID);
      EXPECT_EQ(result.UploadStatus, "✅ [STUB] Relatório carregado do disco!");
      // Exactly one line is printed, and it names the chosen file by its full path.
      EXPECT_THAT(printed, ElementsAre("INFO: [STUB] Carregando relatório do arquivo: " +
                                       (dir.path() / "report-a.json").string() + "\n"));
    } else {
      ASSERT_TRUE(err);
      std::string want = c.wantError;
      // Only some of the messages contain the directory; 4 is the length of "$DIR".
      if (auto at = want.find("$DIR"); at != std::string::npos) {
        want.replace(at, 4, dir.path().string());
      }
      // A prefix is enough, because some messages go on with details from the system or the JSON
      // parser.
      EXPECT_THAT(err.message(), StartsWith(want));
    }
  }
}

TEST(CheckForUpdatesAtStart, MandatoryFirstThenOptional) {
  struct Case {
    std::string name;
    selfupdater::UpdateCheck check;
    std::string checkError;
    std::string installError;
    bool dialogFails;
    std::vector<std::string> wantDialogs;  // titles
    int wantInstalls, wantQuits;
    std::vector<std::string> wantEvents;
    // A text the log must contain. Cases with no message of their own use the line logged when the
    // check starts.
    std::string wantLog;
  };
  // Mandatory alone decides on installing: one case sets it with Available false and still expects
  // an installation. A dialog that can't be shown doesn't prevent the installation either.
  // Quitting depends on the installation succeeding, so the "checksum" cases expect one
  // installation and no quit.
  const Case cases[] = {
      {"check fails",
       {},
       "servidor fora",
       "",
       false,
       {},
       0,
       0,
       {},
       "GUI AVISO: Falha ao verificar atualização: servidor fora"},
      {"mandatory, installed",
       {.Available = true, .Mandatory = true, .LatestVersion = "2.0.0"},
       "",
       "",
       false,
       {"Atualização Obrigatória"},
       1,
       1,
       {},
       "GUI: Verificando atualizações..."},
      {"mandatory without available",
       {.Available = false, .Mandatory = true, .LatestVersion = "1.0.0"},
       "",
       "",
       false,
       {"Atualização Obrigatória"},
       1,
       1,
       {},
       "GUI: Verificando atualizações..."},
      {"mandatory, installation fails",
       {.Mandatory = true, .LatestVersion = "2.0.0"},
       "",
       "checksum",
       false,
       {"Atualização Obrigatória", "Erro na Atualização"},
       1,
       0,
       {},
       "GUI: Verificando atualizações..."},
      {"mandatory, dialog fails, installed anyway",
       {.Mandatory = true, .LatestVersion = "2.0.0"},
       "",
       "",
       true,
       {"Atualização Obrigatória"},
       1,
       1,
       {},
       "GUI ERRO: Falha ao mostrar diálogo de atualização obrigatória: sem tela"},
      {"mandatory, dialogs fail",
       {.Mandatory = true, .LatestVersion = "2.0.0"},
       "",
       "checksum",
       true,
       {"Atualização Obrigatória", "Erro na Atualização"},
       1,
       0,
       {},
       "GUI ERRO: Falha ao mostrar diálogo de erro de atualização: sem tela"},
      {"optional",
       {.Available = true, .LatestVersion = "1.1.0"},
       "",
       "",
       false,
       {},
       0,
       0,
       {"1.1.0"},
       "GUI INFO: Atualização opcional 1.1.0 disponível."},
      {"current",
       {.LatestVersion = "1.0.0"},
       "",
       "",
       false,
       {},
       0,
       0,
       {},
       "GUI: Verificando atualizações..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeShell shell;
    shell.dialogFails = c.dialogFails;
    ControllerParts parts;
    parts.settings.ServerAPI = "http://127.0.0.1:9";
    std::vector<std::string> installs;
    // Also checks that the configured server address is the one handed to the update check.
    parts.checkForUpdate = [&](std::string_view base) {
      EXPECT_EQ(base, "http://127.0.0.1:9");
      // An empty text in the table becomes a default-made Error, which tests as false and so means
      // success.
      return base::Outcome<selfupdater::UpdateCheck>{
          c.check, c.checkError.empty() ? base::Error() : base::Error(c.checkError)};
    };
    parts.applyUpdate = [&](std::string_view, std::string_view kind) {
      installs.emplace_back(kind);
      return c.installError.empty() ? base::Error() : base::Error(c.installError);
    };
    testing::LogCapture log;
    Controller(parts, shell).CheckForUpdatesAtStart();

    std::vector<std::string> titles;
    // Titles are compared in the order shown, the notice before the installation error. Dialogs
    // that failed are in the list too, because the fake records them before failing.
    for (const auto& d : shell.dialogs) titles.push_back(d.Title);
    EXPECT_EQ(titles, c.wantDialogs);
    EXPECT_EQ(installs.size(), static_cast<size_t>(c.wantInstalls));
    for (const auto& kind : installs) EXPECT_EQ(kind, "gui");
    // Expected once after a successful installation and not at all when the check fails, the
    // update is optional or the installation fails.
    EXPECT_EQ(shell.quits, c.wantQuits);
    EXPECT_EQ(shell.updateAvailable, c.wantEvents);
    EXPECT_TRUE(log.contains(c.wantLog)) << c.wantLog;
    // When a case shows dialogs, the first is the mandatory notice; the failed check, the optional
    // update and the current version show none.
    if (!shell.dialogs.empty()) {
      EXPECT_EQ(shell.dialogs[0].Type, platform::shell::DialogType::kInfo);
      EXPECT_EQ(shell.dialogs[0].Message,
                "Uma nova versão de compatibilidade (" + c.check.LatestVersion +
                    ") é necessária. A aplicação será atualizada e reiniciada.");
    }
    // A second dialog appears only in the cases whose installation fails, and those use the error
    // text "checksum".
    if (shell.dialogs.size() > 1) {
      EXPECT_EQ(shell.dialogs[1].Type, platform::shell::DialogType::kError);
      EXPECT_EQ(shell.dialogs[1].Message, "Não foi possível aplicar a atualização: checksum");
    }
  }
}

TEST(ApplyOptionalUpdate, QuitsOnlyAfterSuccess) {
  // The empty text stands for an installation that succeeds.
  for (const std::string installError : {"", "falha ao baixar"}) {
    SCOPED_TRACE(installError);
    FakeShell shell;
    ControllerParts parts;
    parts.applyUpdate = [&](std::string_view, std::string_view kind) {
      EXPECT_EQ(kind, "gui");
      return installError.empty() ? base::Error() : base::Error(installError);
    };
    testing::LogCapture log;
    base::Error err = Controller(parts, shell).ApplyUpdate();
    EXPECT_TRUE(log.contains("GUI: Utilizador iniciou a atualização opcional..."));
    // Holds in both passes, because an Error without a failure has an empty message.
    EXPECT_EQ(err.message(), installError);
    EXPECT_EQ(shell.quits, installError.empty() ? 1 : 0);
    // Compares two truth values: the failure is logged exactly when the installation failed.
    EXPECT_EQ(log.contains("GUI ERRO: Falha ao aplicar atualização opcional: falha ao baixar"),
              !installError.empty());
    // Unlike the mandatory update at start-up, this one gives its error back to the caller and
    // opens no dialog.
    EXPECT_THAT(shell.dialogs, IsEmpty());
  }
}

}  // namespace
}  // namespace kavrilo::app
