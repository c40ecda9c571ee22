/*
 * Runs the built client with its standard output full, abandoned by its reader or closed, and
 * checks the exit status, the messages on standard error and the report left on disk.
 * runWithStdout serves the runs that change only descriptor 1, while the closed-stream test fills
 * in its own Streams. The upload tests point the client at a loopback server whose answer carries
 * a public_id, then look for that value in the saved report.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "spawned_client.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"

namespace kavrilo {
namespace {

struct Finished {
  int status = -1;
  std::string err;
};

Finished runWithStdout(const std::vector<std::string>& args, const testing::TempDir& dir,
                       int stdoutFd, const std::string& serverAPI = "http://127.0.0.1:9") {
  testing::SpawnedClient client(
      args, dir.path(), {.stdoutFd = stdoutFd, .extraEnv = {"KAVRILO_SERVER_API=" + serverAPI}});
  // Finish comes first, because the standard error file is complete only when the client has
  // ended.
  const int status = client.Finish();
  return {status, client.stderrText()};
}

// Directory order is unspecified, so the answer is definite only where a single report was saved;
// callers give each run a fresh directory. The result is empty when no name matches.
std::string savedReport(const testing::TempDir& dir) {
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("report-")) return entry.path().string();
  }
  return {};
}

// A full standard output (a disk that filled up) is an error of every
// command that writes there; the run still says where its report is.
TEST(StandardOutput, AFullOutputIsAnError) {
  // Outlives the block below, because render and analyze read the report saved in it.
  testing::TempDir dir;
  const std::string report = (dir.path() / "saved.json").string();
  {
    testing::TempDir runDir;
    const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    auto made =
        runWithStdout({"run", "--steps", "0", "--no-upload", "--output", report}, runDir, devNull);
    close(devNull);
    ASSERT_EQ(made.status, 0) << made.err;
  }
  const std::vector<std::vector<std::string>> commands = {
      {"version"}, {"--version"}, {"help"}, {"render", report}, {"analyze", report}};
  // Opening /dev/full succeeds; it is each write that fails, with ENOSPC.
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  for (const auto& args : commands) {
    SCOPED_TRACE(args.front());
    auto run = runWithStdout(args, dir, full);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("kavrilo: falha ao escrever na saída padrão: no space left on device"),
              std::string::npos)
        << run.err;
  }
  // Without --output the client picks the report's name, so this run gets an empty directory for
  // savedReport to search.
  testing::TempDir runDir;
  auto run = runWithStdout({"run", "--steps", "0", "--no-upload"}, runDir, full);
  close(full);
  EXPECT_EQ(run.status, 1);
  const std::string saved = savedReport(runDir);
  ASSERT_FALSE(saved.empty());
  EXPECT_NE(run.err.find("falha ao escrever na saída padrão: no space left on device; o "
                         "relatório está salvo em: "),
            std::string::npos)
      << run.err;
  // Only the file name is compared, so the check does not depend on how the message spells the
  // directory.
  EXPECT_NE(run.err.find(std::filesystem::path(saved).filename().string()), std::string::npos);
}

// `kavrilo run | head -1`: the reader leaves after the first line, and the
// run still finishes its upload, saves the locator and says where.
TEST(StandardOutput, AReaderThatLeavesDoesNotEndTheRun) {
  testing::LoopbackServer server;
  server.server().Post("/report", [](const httplib::Request&, httplib::Response& res) {
    res.status = 201;
    res.set_content(R"({"success":true,"message":"ok","public_id":"LOC-7"})", "application/json");
  });
  server.Start();
  std::string base = server.url("");
  base.pop_back();
  testing::TempDir dir;
  int pipeFds[2];
  ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
  // This must happen before the client starts. With no read end open, a write to the pipe raises
  // SIGPIPE, which kills a process that leaves the signal at its default, and otherwise fails with
  // EPIPE.
  close(pipeFds[0]);  // nobody reads
  auto run = runWithStdout({"run", "--steps", "0"}, dir, pipeFds[1], base);
  close(pipeFds[1]);
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string saved = savedReport(dir);
  ASSERT_FALSE(saved.empty());
  std::ifstream in(saved);
  // LOC-7 comes only from the server's answer, so finding it on disk shows that the report was
  // written after the upload was answered.
  EXPECT_EQ(nlohmann::json::parse(in)["report"]["public_id"], "LOC-7");
  EXPECT_NE(run.err.find("INFO: Relatório salvo em: "), std::string::npos) << run.err;
}

// With its standard streams closed, nothing the client opens takes their
// numbers: no log line lands in the report file or a socket, and the report
// still reaches the server and the disk.
TEST(StandardOutput, ClosedStandardStreamsAreKept) {
  testing::LoopbackServer server;
  // Incremented on a server thread and read by the test's own thread, hence atomic.
  std::atomic<int> uploads{0};
  server.server().Post("/report", [&](const httplib::Request& req, httplib::Response& res) {
    ++uploads;
    EXPECT_TRUE(nlohmann::json::accept(req.body)) << "the upload is a JSON document";
    res.status = 201;
    res.set_content(R"({"public_id":"LOC-9"})", "application/json");
  });
  server.Start();
  std::string base = server.url("");
  base.pop_back();
  struct Case {
    std::string name;
    testing::Streams streams;
  };
  // Fields left out keep their defaults: the first case still reads /dev/null and sends standard
  // error to a file. An empty stdinPath closes descriptor 0.
  const Case cases[] = {
      {"stdout", {.stdoutFd = -1}},
      {"stdin and stderr", {.stdinPath = "", .stderrFd = -1}},
      {"all three", {.stdinPath = "", .stdoutFd = -1, .stderrFd = -1}},
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    c.streams.extraEnv = {"KAVRILO_SERVER_API=" + base};
    testing::SpawnedClient client({"run", "--steps", "0"}, dir.path(), c.streams);
    EXPECT_EQ(client.Finish(), 0) << client.stderrText();
    const std::string saved = savedReport(dir);
    ASSERT_FALSE(saved.empty());
    std::ifstream in(saved);
    EXPECT_EQ(nlohmann::json::parse(in)["report"]["public_id"], "LOC-9");
  }
  // Three cases with one upload each: a lower count means a lost report, a higher one a repeated
  // upload.
  EXPECT_EQ(uploads.load(), 3);
}

}  // namespace
}  // namespace kavrilo
