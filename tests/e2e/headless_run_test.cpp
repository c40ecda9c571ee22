/*
 * Starts the built command-line program as a child process and judges it from outside, by exit
 * status, both output streams and the files left in its working directory. A test makes a
 * temporary directory, optionally starts a StatusPage with a canned answer, and passes both to
 * kavrilo(), which points the program's service addresses at loopback. Relative names such as
 * r.json therefore land in that directory, where the test parses the saved JSON or filesIn counts
 * what is there. Across the tests, status 0 marks a completed command, 2 refused input or
 * destination, and 1 a window that could not open.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "platform/process/command_runner.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"

namespace kavrilo {
namespace {

// Every address the client could reach points at loopback or is empty.
std::vector<std::string> loopbackEnv(const std::string& statusPageURL,
                                     const std::string& serverAPI = "http://127.0.0.1:9") {
  return {"STATUS_PAGE_API_URL=" + statusPageURL, "KAVRILO_SERVER_API=" + serverAPI,
          "KAVRILO_PUBLIC_URL=http://127.0.0.1:9", "KAVRILO_ESTADUAL_URL=http://127.0.0.1:9",
          "KAVRILO_API_KEY="};
}

platform::RunResult kavrilo(const std::vector<std::string>& args, const testing::TempDir& dir,
                            const std::string& statusPageURL = "",
                            const std::string& serverAPI = "http://127.0.0.1:9") {
  auto [result, err] = platform::Run(
      KAVRILO_BINARY, args,
      {.extraEnv = loopbackEnv(statusPageURL, serverAPI), .workingDir = dir.path().string()});
  return result;
}

class StatusPage {
 public:
  explicit StatusPage(std::string body) {
    // The body is captured by value because the handler runs after the constructor's parameter is
    // gone. The route is registered before Start, so the first request already finds it.
    server_.server().Get("/api/status", [body](const httplib::Request&, httplib::Response& res) {
      res.set_content(body, "application/json");
    });
    server_.Start();
  }
  std::string url() const { return server_.url("/api/status"); }

 private:
  testing::LoopbackServer server_;
};

// Counts direct entries of any kind, so a directory, link or leftover temporary file counts as
// one; contents of subdirectories do not. A default-constructed directory_iterator is the end
// marker, which makes the distance the number of entries.
size_t filesIn(const std::filesystem::path& dir) {
  return std::distance(std::filesystem::directory_iterator(dir),
                       std::filesystem::directory_iterator());
}

TEST(HeadlessRun, PreflightOnlyWritesACompleteDocument) {
  testing::TempDir dir;
  StatusPage page(R"({"global_state":"operational","groups":[]})");
  auto run = kavrilo({"run", "--steps", "0", "--no-upload", "--output", "r.json"}, dir, page.url());
  ASSERT_EQ(run.exitCode, 0) << run.stderrText;

  const auto path = dir.path() / "r.json";
  // Masking with perms::all compares every mode bit, so the file must be exactly 0600: a group or
  // world read bit would fail the test, not only a missing owner bit.
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  auto doc = nlohmann::json::parse(testing::ReadFile(path));
  // A const reference, so operator[] below cannot insert a missing member as null; the members
  // read through it have to be in the document already.
  const auto& report = doc["report"];
  EXPECT_EQ(report["id"].get<std::string>().size(), 32u);
  EXPECT_EQ(report["source"]["type"], "cli");
  // Skipped steps are logged too: one step was selected, yet the log holds 8 entries, while the
  // score below counts only the selected one and gives 1/1.
  EXPECT_EQ(report["execution_log"]["steps"].size(), 8u);
  EXPECT_EQ(report["execution_score"], "1/1");
  EXPECT_EQ(doc["status_page"].size(), 2u);
  EXPECT_EQ(doc["status_page"][0]["global_state"], "operational");
  for (const char* member :
       {"public_velocimetro_result", "estadual_velocimetro_result", "public_speedtest_result"}) {
    SCOPED_TRACE(member);
    EXPECT_EQ(report[member]["error"], "Etapa ignorada pelo usuário");
  }
  EXPECT_TRUE(report["application_health"].is_null());
  EXPECT_TRUE(report["deep_health_results"].is_null());
  // Asked with contains because doc is not const: doc["analysis"] would create the member on
  // reading it.
  EXPECT_TRUE(doc.contains("analysis"));

  // One stderr line per progress record: one for the run step, one per skipped step.
  EXPECT_NE(run.stderrText.find("[Etapa 0] Verificando Ferramentas do Sistema --- Executando..."),
            std::string::npos);
  EXPECT_NE(run.stderrText.find("INFO: Relatório salvo em: r.json"), std::string::npos);
  EXPECT_NE(run.stderrText.find("r.json"), std::string::npos);

  // Standard output holds the text report alone, and rendering the saved
  // document gives the same text.
  EXPECT_TRUE(run.stdoutText.starts_with("-----")) << run.stdoutText;
  EXPECT_NE(
      run.stdoutText.find("--- [Etapa 0] Verificação de Ferramentas do Sistema (Executado em"),
      std::string::npos)
      << run.stdoutText;
  EXPECT_TRUE(run.stdoutText.ends_with(std::string(74, '=') + "\n")) << run.stdoutText;
  // Progress belongs to standard error; a progress line here would corrupt a report piped
  // elsewhere.
  EXPECT_EQ(run.stdoutText.find("Executando..."), std::string::npos);
  // Same directory, since r.json is a relative name, but no status page this time: the text has to
  // come from the saved document.
  auto render = kavrilo({"render", "r.json"}, dir);
  EXPECT_EQ(render.exitCode, 0) << render.stderrText;
  EXPECT_EQ(render.stdoutText, run.stdoutText);
  EXPECT_EQ(render.stderrText, "");
}

// Steps 3 to 7 have no probe in this build: nothing is sent anywhere, and
// the speed-test records say so instead of carrying zeros.
TEST(HeadlessRun, StatusPageAnsweringGarbageIsRecordedNotFatal) {
  testing::TempDir dir;
  StatusPage page("not json at all");
  auto run = kavrilo({"run", "--steps", "0", "--no-upload", "--output", "r.json"}, dir, page.url());
  ASSERT_EQ(run.exitCode, 0) << run.stderrText;
  auto doc = nlohmann::json::parse(testing::ReadFile(dir.path() / "r.json"));
  for (const auto& snap : doc["status_page"]) {
    // An answer that arrives but cannot be decoded is recorded with the state "unreachable", and
    // the error text tells the cause.
    EXPECT_EQ(snap["global_state"], "unreachable");
    EXPECT_TRUE(snap["error"].get<std::string>().starts_with("falha ao decodificar JSON: "));
  }
}

TEST(HeadlessRun, DefaultOutputIsNamedAfterTheSession) {
  testing::TempDir dir;
  auto run = kavrilo({"run", "--steps", "0", "--no-upload"}, dir);
  ASSERT_EQ(run.exitCode, 0) << run.stderrText;
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  // Fatal on mismatch, because names[0] is read next; it also shows that no second file was left
  // beside the report.
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(names[0].starts_with("report-") && names[0].ends_with(".json")) << names[0];
  // "report-.json" has 12 characters, so the whole name must have 44: the other 32 match the
  // length of the report's id.
  EXPECT_EQ(names[0].size(), std::string("report-.json").size() + 32);
}

TEST(HeadlessRun, BadInputGetsOneLineAndWritesNothing) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string wantInMessage;
  };
  const Case cases[] = {
      {"unknown step", {"run", "--steps", "0,9", "--output", "r.json"}, "\"9\""},
      {"output directory missing",
       {"run", "--steps", "0", "--output", "missing/r.json"},
       "missing/r.json"},
      {"output is a directory",
       {"run", "--steps", "0", "--output", "."},
       "não é possível gravar o relatório em .: open .: is a directory"},
      {"unknown subcommand", {"fly"}, "fly"},
      {"unknown option", {"run", "--fast"}, "--fast"},
      {"render without file", {"render"}, "FILE"},
      {"render of a missing file", {"render", "none.json"}, "none.json: no such file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh directory for each case, so that the zero count at the end speaks for this case
    // alone.
    testing::TempDir dir;
    auto run = kavrilo(c.args, dir);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.stderrText.starts_with("kavrilo: ")) << run.stderrText;
    // Exactly one newline means one message line, with no usage text or second error after it.
    EXPECT_EQ(std::count(run.stderrText.begin(), run.stderrText.end(), '\n'), 1) << run.stderrText;
    EXPECT_NE(run.stderrText.find(c.wantInMessage), std::string::npos) << run.stderrText;
    EXPECT_EQ(filesIn(dir.path()), 0u);
  }
}

// A FIFO (or a device behind a link) named as the destination is neither
// written to nor replaced by a regular file: the run is refused before it
// starts.
TEST(HeadlessRun, OutputThatIsNotARegularFileIsRefusedBeforeTheRun) {
  testing::TempDir dir;
  ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/null", dir.path() / "null");
  for (const std::string name : {"fifo", "null"}) {
    SCOPED_TRACE(name);
    auto run = kavrilo({"run", "--steps", "0", "--no-upload", "--output", name}, dir);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.stdoutText, "");
    // Compared whole, not searched, so any extra output fails; the name appears as given on the
    // command line, not as a resolved path.
    EXPECT_EQ(run.stderrText, "kavrilo: não é possível gravar o relatório em " + name + ": open " +
                                  name + ": not a regular file\n");
  }
  EXPECT_EQ(std::filesystem::symlink_status(dir.path() / "fifo").type(),
            std::filesystem::file_type::fifo);
  // symlink_status looks at the link itself; status would follow it and report the type of
  // /dev/null.
  EXPECT_EQ(std::filesystem::symlink_status(dir.path() / "null").type(),
            std::filesystem::file_type::symlink);
  // Still just the two entries made above, so no temporary file was left beside them.
  EXPECT_EQ(filesIn(dir.path()), 2u);
}

// Without arguments the window opens; with no display to open it on, one line
// says why and nothing is written.
TEST(HeadlessRun, WindowWithoutADisplayFailsWithOneLine) {
  testing::TempDir dir;
  std::vector<std::string> env = loopbackEnv("");
  // Both display variables are blanked so that a desktop session on the test machine cannot let
  // the window open. kavrilo() takes no extra variables, hence the direct call to platform::Run.
  env.insert(env.end(), {"DISPLAY=", "WAYLAND_DISPLAY="});
  auto [run, err] =
      platform::Run(KAVRILO_BINARY, {}, {.extraEnv = env, .workingDir = dir.path().string()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.stderrText.starts_with("Error: ")) << run.stderrText;
  // The message has to point to the command that works without a display.
  EXPECT_NE(run.stderrText.find("kavrilo run"), std::string::npos) << run.stderrText;
  EXPECT_EQ(run.stdoutText, "");
  EXPECT_EQ(filesIn(dir.path()), 0u);
}

TEST(Render, RefusesWhatIsNotAReportDocument) {
  struct Case {
    std::string name;
    std::string content;
    std::string wantInMessage;
  };
  const Case cases[] = {
      {"not JSON", "report", "falha ao decodificar o JSON do relatório r.json: json: "},
      {"not a report", R"({"foo":1})", "r.json não é um documento de relatório"},
      {"wrong kind of member", R"({"report": {"id": 7}})", "report.id"},
      {"directory", "", "is not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    std::string file = "r.json";
    // Empty content marks the directory case: r.json is then created as a directory instead of a
    // file.
    if (c.content.empty()) {
      std::filesystem::create_directory(dir.path() / file);
    } else {
      dir.WriteFile(file, c.content);
    }
    auto run = kavrilo({"render", file}, dir);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.stdoutText, "");
    EXPECT_TRUE(run.stderrText.starts_with("kavrilo: ")) << run.stderrText;
    EXPECT_EQ(std::count(run.stderrText.begin(), run.stderrText.end(), '\n'), 1) << run.stderrText;
    EXPECT_NE(run.stderrText.find(c.wantInMessage), std::string::npos) << run.stderrText;
  }
}

TEST(HeadlessRun, Version) {
  testing::TempDir dir;
  auto run = kavrilo({"version"}, dir);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.stdoutText, "1.0.0\n");
}

}  // namespace
}  // namespace kavrilo
