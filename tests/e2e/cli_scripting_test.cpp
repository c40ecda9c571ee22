/*
 * Runs the built command-line client as a child process and checks what a calling script sees:
 * exit status, standard output and standard error. Most runs go through one helper that fixes the
 * environment and the working directory, and each test has its own temporary directory, so no test
 * depends on another's files. Where a report is needed as input, the client first makes it itself,
 * and later commands read it back. The standard-input test starts the client through SpawnedClient
 * instead, because it must choose the descriptors the child receives.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "platform/process/command_runner.h"
#include "spawned_client.h"
#include "support/temp_dir.h"

namespace kavrilo {
namespace {

// The service addresses lead to a loopback port where nothing is expected to listen, so no run
// depends on a real service. Relative file names in args resolve against dir.
platform::RunResult kavrilo(const std::vector<std::string>& args, const testing::TempDir& dir) {
  auto [result, err] =
      platform::Run(KAVRILO_BINARY, args,
                    {.extraEnv = {"STATUS_PAGE_API_URL=http://127.0.0.1:9/status",
                                  "KAVRILO_SERVER_API=http://127.0.0.1:9",
                                  "KAVRILO_PUBLIC_URL=http://127.0.0.1:9",
                                  "KAVRILO_ESTADUAL_URL=http://127.0.0.1:9", "KAVRILO_API_KEY="},
                     .workingDir = dir.path().string()});
  return result;
}

// A run's saved report in `dir`, made by the client itself.
std::string savedRun(const testing::TempDir& dir) {
  // The argument selects step 0 alone. --output fixes the file name, so the report can be read
  // back without knowing its id.
  auto run = kavrilo({"run", "--steps", "0", "--no-upload", "--output", "r.json"}, dir);
  // An ASSERT would not compile here, since it returns nothing from a function that returns a
  // string.
  EXPECT_EQ(run.exitCode, 0) << run.stderrText;
  return testing::ReadFile(dir.path() / "r.json");
}

TEST(Help, EveryLevelInPortuguese) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {{"--help"},
       {"Uso: kavrilo [OPÇÕES] COMANDO", "Comandos:", "KAVRILO_SERVER_API", "(padrão: 25)",
        "  2  Diagnóstico de rede", "rede\n", "Códigos de saída:", "130",
        "Exemplos:", "kavrilo run"}},
      {{"help"}, {"Uso: kavrilo [OPÇÕES] COMANDO", "Códigos de saída:"}},
      {{"help", "run"},
       {"Uso: kavrilo run [OPÇÕES]", "--json", "report-<id>.json", "os 2 relatórios mais recentes",
        "Interrupção", "  7  Inspeção profunda", "KAVRILO_VELOCIMETRO_DL_DUR", "143 por SIGTERM"}},
      {{"run", "--help"}, {"Uso: kavrilo run [OPÇÕES]"}},
      {{"help", "analyze"}, {"Uso: kavrilo analyze", "\"-\" lê a entrada padrão", "Exemplos:"}},
      {{"render", "-h"}, {"Uso: kavrilo render", "\"-\" lê a", "Exemplos:"}},
      {{"help", "update"}, {"Uso: kavrilo update", "--check", "4    update --check"}},
  };
  testing::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    auto help = kavrilo(c.args, dir);
    EXPECT_EQ(help.exitCode, 0) << help.stderrText;
    EXPECT_EQ(help.stderrText, "");
    for (const std::string& want : c.want) {
      EXPECT_NE(help.stdoutText.find(want), std::string::npos) << want << "\n" << help.stdoutText;
    }
    // The search is by case-sensitive substring, so the Portuguese "[OPÇÕES]" passes while a
    // leftover English heading fails.
    for (const char* english : {"Usage", "Print this help", "OPTIONS", "Options:", "Subcommands"}) {
      EXPECT_EQ(help.stdoutText.find(english), std::string::npos) << english;
    }
  }
}

TEST(Version, AsAnOptionAndAsACommand) {
  testing::TempDir dir;
  for (const char* form : {"--version", "version"}) {
    SCOPED_TRACE(form);
    auto version = kavrilo({form}, dir);
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.stdoutText, "1.0.0\n");
  }
}

// "-" reads standard input, from a file or a pipe, for analyze and render,
// and gives what the file itself gives.
TEST(StandardInput, DashIsStandardInput) {
  testing::TempDir dir;
  const std::string saved = savedRun(dir);
  const std::string rendered = kavrilo({"render", "r.json"}, dir).stdoutText;
  const std::string analyzed = kavrilo({"analyze", "r.json"}, dir).stdoutText;
  // Without this, two empty outputs would compare equal below and prove nothing.
  ASSERT_FALSE(rendered.empty());
  struct Case {
    std::string command;
    bool pipe;
    std::string want;
  };
  const Case cases[] = {{"render", false, rendered},
                        {"render", true, rendered},
                        {"analyze", false, analyzed},
                        {"analyze", true, analyzed}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + (c.pipe ? " from a pipe" : " from a file"));
    // A fresh directory for each case: the open below does not truncate, so a longer output left
    // by an earlier case would leave its tail behind.
    testing::TempDir outDir;
    const auto outPath = outDir.path() / "out";
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    int fds[2] = {-1, -1};
    testing::Streams streams{.stdinPath = (dir.path() / "r.json").string(), .stdoutFd = out};
    std::thread writer;
    if (c.pipe) {
      // Close-on-exec keeps the write end out of the client, which would otherwise hold its own
      // input open and never reach end of file.
      ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
      streams.stdinFd = fds[0];
      // A pipe holds a limited amount, so writing a large report from this thread before the
      // client reads could block for good. Closing the write end is what tells the client that its
      // input is complete.
      writer = std::thread([&] {
        EXPECT_EQ(write(fds[1], saved.data(), saved.size()), static_cast<ssize_t>(saved.size()));
        close(fds[1]);
      });
    }
    testing::SpawnedClient client({c.command, "-"}, dir.path(), streams);
    // The client has its own copy by now. If this one stayed open, a client that quit early would
    // leave the writer blocked on a full pipe and the join below would hang.
    if (c.pipe) close(fds[0]);
    EXPECT_EQ(client.Finish(), 0) << client.stderrText();
    if (writer.joinable()) writer.join();
    close(out);
    EXPECT_EQ(testing::ReadFile(outPath), c.want);
  }
}

// --json gives a script the document on standard output and nothing else;
// an upload that failed is told by the status, the report saved anyway.
TEST(RunJSON, TheDocumentAloneAndTheUploadStatus) {
  // The server is a closed port: four attempts, 7 s of waits between them.
  testing::TempDir dir;
  auto run = kavrilo({"run", "--steps", "0", "--json"}, dir);
  EXPECT_EQ(run.exitCode, 3) << run.stderrText;
  // The parser throws on anything but whitespace around the document, so a stray progress line on
  // standard output fails the test here.
  const auto doc = nlohmann::json::parse(run.stdoutText);
  EXPECT_EQ(doc["report"]["execution_score"], "1/1");
  EXPECT_TRUE(doc.contains("analysis"));
  EXPECT_NE(run.stderrText.find("INFO: Enviando relatório para o servidor central..."),
            std::string::npos);
  EXPECT_NE(run.stderrText.find("Relatório salvo em: "), std::string::npos);

  auto noUpload =
      kavrilo({"run", "--steps", "0", "--json", "--no-upload", "--output", "n.json"}, dir);
  EXPECT_EQ(noUpload.exitCode, 0) << noUpload.stderrText;
  EXPECT_EQ(noUpload.stdoutText, testing::ReadFile(dir.path() / "n.json") + "\n");
}

// Controls that a terminal obeys are written as JSON escapes: the same
// document, harmless on a screen.
TEST(Analyze, TerminalControlsAreEscapedOnStandardOutput) {
  testing::TempDir dir;
  auto doc = nlohmann::json::parse(savedRun(dir));
  // The literal is split because a hex escape takes in every hex digit after it: "\x9b2" would be
  // read as one number. The bytes C2 9B and C2 9D are U+009B and U+009D in UTF-8.
  doc["report"]["system_metrics"]["HostID"] =
      "a\xc2\x9b"
      "2Jb\xc2\x9d"
      "0;x\x07\x7f";
  // dump() leaves U+009B, U+009D and DEL unescaped by default, so the client really receives them
  // raw.
  dir.WriteFile("c1.json", doc.dump());
  auto analyze = kavrilo({"analyze", "c1.json"}, dir);
  ASSERT_EQ(analyze.exitCode, 0) << analyze.stderrText;
  EXPECT_NE(analyze.stdoutText.find(R"("HostID": "a\u009b2Jb\u009d0;x\u0007\u007f")"),
            std::string::npos)
      << analyze.stdoutText.substr(0, 2000);
  EXPECT_EQ(analyze.stdoutText.find("\xc2\x9b"), std::string::npos);
  // Parsing the output again shows that only the spelling changed, not the value.
  EXPECT_EQ(nlohmann::json::parse(analyze.stdoutText)["report"]["system_metrics"]["HostID"],
            doc["report"]["system_metrics"]["HostID"]);
}

}  // namespace
}  // namespace kavrilo
