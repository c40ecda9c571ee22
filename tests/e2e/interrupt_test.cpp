#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "spawned_client.h"
#include "support/isolated_network.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"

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
    testing::SpawnedClient run(args, dir.path(),
                               {.extraEnv = {"KAVRILO_PUBLIC_URL=" + velocimetro.url()}});
    for (int i = 0; i < 400 && !velocimetro.entered(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ASSERT_TRUE(velocimetro.entered());
    kill(run.pid(), c.signal);
    EXPECT_EQ(run.Finish(), c.status);

    std::vector<std::filesystem::path> reports;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      reports.push_back(entry.path());
    }
    ASSERT_EQ(reports.size(), 1u) << "a temporary file stayed behind";
    if (c.output) {
      EXPECT_EQ(reports[0].filename(), "out.json");
    }
    std::ifstream saved(reports[0]);
    const auto doc = nlohmann::json::parse(saved);
    const auto& report = doc["report"];
    EXPECT_EQ(report["interrupted"]["signal"], c.name);
    EXPECT_EQ(report["interrupted"]["step"], "velocimetro_internet");
    EXPECT_EQ(report["execution_log"]["steps"].size(), 4u);  // 0 to 3; 3 left out
    EXPECT_EQ(report["execution_score"], "1/1");
    EXPECT_FALSE(report.contains("public_id"));
    EXPECT_TRUE(doc.contains("analysis"));

    const std::string err = run.stderrText();
    EXPECT_NE(err.find(std::string("kavrilo: interrompido (") + c.name +
                       ") durante a etapa 'velocimetro_internet'; relatório parcial com 1 "
                       "etapa(s) concluída(s) salvo em: "),
              std::string::npos)
        << err;
    EXPECT_NE(err.find(reports[0].filename().string()), std::string::npos) << err;
    EXPECT_EQ(err.find("Enviando"), std::string::npos) << err;
  }
}

// Once the whole run is saved, stopping it during the upload keeps that
// file, complete and without a locator, and never sends it again.
TEST(InterruptedRun, DuringTheUploadKeepsTheCompleteReport) {
  testing::LoopbackServer server;
  std::atomic<int> posted{0};
  std::atomic<bool> released{false};
  server.server().Post("/report", [&](const httplib::Request&, httplib::Response& res) {
    ++posted;
    for (int i = 0; i < 200 && !released; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    res.status = 201;
    res.set_content(R"({"public_id":"LOC-1"})", "application/json");
  });
  server.Start();
  std::string base = server.url("");
  base.pop_back();
  testing::TempDir dir;
  testing::SpawnedClient run({"run", "--steps", "0"}, dir.path(),
                             {.extraEnv = {"KAVRILO_SERVER_API=" + base}});
  for (int i = 0; i < 400 && posted == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  ASSERT_EQ(posted.load(), 1);
  kill(run.pid(), SIGTERM);
  EXPECT_EQ(run.Finish(), 143);
  released = true;

  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    files.push_back(entry.path());
  }
  ASSERT_EQ(files.size(), 1u);
  std::ifstream saved(files[0]);
  const auto doc = nlohmann::json::parse(saved);
  EXPECT_FALSE(doc["report"].contains("interrupted"));
  EXPECT_FALSE(doc["report"].contains("public_id"));
  EXPECT_EQ(doc["report"]["execution_score"], "1/1");
  const std::string err = run.stderrText();
  EXPECT_NE(err.find("kavrilo: interrompido (SIGTERM) antes do fim do envio; o relatório "
                     "completo, sem localizador, está salvo em: " +
                     files[0].string()),
            std::string::npos)
      << err;
  EXPECT_EQ(posted.load(), 1);
}

// Whether a process has ended; one left unreaped after its end counts as
// ended.
bool ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const auto close = line.rfind(')');
  return close == std::string::npos || line.substr(close + 2, 1) == "Z";
}

// A closed terminal (SIGHUP) or a quit key (SIGQUIT) ends the commands the
// run started, not only the run: none of its pings is left sending. The run
// is held in the step's first pings by a ping that only waits; it runs in a
// network namespace holding nothing but a loopback that is down, so the rest
// of the step reaches nobody.
TEST(InterruptedRun, StopSignalsEndTheCommandsTheRunStarted) {
  for (int sig : {SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(sig);
    testing::TempDir dir;
    const std::filesystem::path bin = dir.path() / "bin";
    std::filesystem::create_directory(bin);
    const std::filesystem::path pids = dir.path() / "pids";
    {
      std::ofstream ping(bin / "ping");
      ping << "#!/bin/sh\necho $$ >> '" << pids.string() << "'\nexec sleep 60\n";
    }
    ::chmod((bin / "ping").c_str(), 0755);

    int status = -1;
    const bool ran = testing::RunInIsolatedNetwork([&] {
      testing::SpawnedClient run({"run", "--steps", "2", "--no-upload"}, dir.path(),
                                 {.extraEnv = {"PATH=" + bin.string() + ":/usr/bin:/bin"}});
      for (int i = 0; i < 400 && !std::filesystem::exists(pids); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
      }
      kill(run.pid(), sig);
      status = run.Finish();
    });
    if (!ran) GTEST_SKIP() << "no network namespace of its own can be made here";
    EXPECT_EQ(status, 128 + sig);
    std::ifstream started(pids);
    int count = 0;
    for (pid_t pid; started >> pid; ++count) {
      for (int i = 0; i < 200 && !ended(pid); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      EXPECT_TRUE(ended(pid)) << "ping " << pid << " outlived the run";
    }
    EXPECT_GT(count, 0) << "the run never started a ping";
  }
}

}  // namespace
}  // namespace kavrilo
