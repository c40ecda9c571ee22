#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "support/loopback_server.h"
#include "support/temp_dir.h"

extern char** environ;

namespace kavrilo {
namespace {

// A velocimetro server whose pre-test answers only when released: step 4 is
// under way for as long as the test wants.
class SlowVelocimetro {
 public:
  SlowVelocimetro() {
    server_.server().Get(".*", [this](const httplib::Request&, httplib::Response& res) {
      entered_ = true;
      for (int i = 0; i < 200 && !released_; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      res.set_content("ok", "text/plain");
    });
    server_.Start();
  }
  ~SlowVelocimetro() { released_ = true; }
  std::string url() const { return server_.url("/"); }
  bool entered() const { return entered_; }

 private:
  std::atomic<bool> entered_{false}, released_{false};
  testing::LoopbackServer server_;
};

struct Started {
  pid_t pid = -1;
  std::filesystem::path stderrPath;
};

// Starts the client in `dir` with every address on loopback; its standard
// error goes to a file there.
Started start(const std::vector<std::string>& args, const testing::TempDir& dir,
              const std::string& velocimetroURL) {
  std::vector<std::string> env{"STATUS_PAGE_API_URL=http://127.0.0.1:9/status",
                               "KAVRILO_SERVER_API=http://127.0.0.1:9",
                               "KAVRILO_PUBLIC_URL=" + velocimetroURL,
                               "KAVRILO_ESTADUAL_URL=http://127.0.0.1:9",
                               "KAVRILO_API_KEY=",
                               "PATH=/usr/bin:/bin"};
  std::vector<std::string> argvText{KAVRILO_BINARY};
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char*> argv, envp;
  for (auto& a : argvText) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  Started s{.stderrPath = dir.path() / "stderr.txt"};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.path().c_str());
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, s.stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  EXPECT_EQ(posix_spawn(&s.pid, KAVRILO_BINARY, &actions, nullptr, argv.data(), envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  return s;
}

int waitExit(pid_t pid) {
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string readAll(const std::filesystem::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Each way a terminal or a supervisor ends a run keeps the steps already
// measured as an interrupted report and says where, with the signal's
// conventional status; nothing is uploaded and no temporary file stays.
TEST(InterruptedRun, EachStopSignalSavesWhatWasMeasured) {
  struct Case {
    int signal;
    const char* name;
    int status;
    bool output;  // --output instead of report-<id>.json
  };
  const Case cases[] = {{SIGINT, "SIGINT", 130, false},
                        {SIGTERM, "SIGTERM", 143, true},
                        {SIGHUP, "SIGHUP", 129, false},
                        {SIGQUIT, "SIGQUIT", 131, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    SlowVelocimetro velocimetro;
    std::vector<std::string> args{"run", "--steps", "0,4"};
    if (c.output) args.insert(args.end(), {"--output", "out.json"});
    Started run = start(args, dir, velocimetro.url());
    for (int i = 0; i < 400 && !velocimetro.entered(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ASSERT_TRUE(velocimetro.entered());
    kill(run.pid, c.signal);
    EXPECT_EQ(waitExit(run.pid), c.status);

    std::vector<std::filesystem::path> reports;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      if (entry.path().filename() != "stderr.txt") reports.push_back(entry.path());
    }
    ASSERT_EQ(reports.size(), 1u) << "a temporary file stayed behind";
    if (c.output) {
      EXPECT_EQ(reports[0].filename(), "out.json");
    }
    const auto doc = nlohmann::json::parse(readAll(reports[0]));
    const auto& report = doc["report"];
    EXPECT_EQ(report["interrupted"]["signal"], c.name);
    EXPECT_EQ(report["interrupted"]["step"], "velocimetro_internet");
    EXPECT_EQ(report["execution_log"]["steps"].size(), 4u);  // 0 to 3; 3 left out
    EXPECT_EQ(report["execution_score"], "1/1");
    EXPECT_FALSE(report.contains("public_id"));
    EXPECT_TRUE(doc.contains("analysis"));

    const std::string err = readAll(run.stderrPath);
    EXPECT_NE(err.find(std::string("kavrilo: interrompido (") + c.name +
                       ") durante a etapa 'velocimetro_internet'; relatório parcial com 1 "
                       "etapa(s) concluída(s) salvo em: "),
              std::string::npos)
        << err;
    EXPECT_NE(err.find(reports[0].filename().string()), std::string::npos) << err;
    EXPECT_EQ(err.find("Enviando"), std::string::npos) << err;
  }
}

}  // namespace
}  // namespace kavrilo
