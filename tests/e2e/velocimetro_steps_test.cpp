#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "devserver/velocimetro_server.h"
#include "platform/process/command_runner.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"

namespace kavrilo {
namespace {

using namespace std::chrono_literals;

// Steps 4 and 5 with every address on loopback and one-second phases. Step 2
// is not selected, so step 5 reaches the state network's server through the
// reachability check. This build has no pre-test yet, so both steps fail
// before any request reaches the speed-test endpoints.
TEST(VelocimetroSteps, StateNetworkStepGoesThroughTheReachabilityCheck) {
  devserver::VelocimetroServer velocimetro;
  velocimetro.Start();
  testing::LoopbackServer statusPage;
  statusPage.server().Get("/api/status", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"global_state":"operational","groups":[]})", "application/json");
  });
  statusPage.Start();
  testing::TempDir dir;

  auto [run, err] =
      platform::Run(KAVRILO_BINARY, {"run", "--steps", "4,5", "--output", "r.json"},
                    {.extraEnv = {"STATUS_PAGE_API_URL=" + statusPage.url("/api/status"),
                                  "KAVRILO_SERVER_API=http://127.0.0.1:9",
                                  "KAVRILO_PUBLIC_URL=" + velocimetro.url("/velocimetro/"),
                                  "KAVRILO_ESTADUAL_URL=" + velocimetro.url(),
                                  "KAVRILO_API_KEY=tok", "KAVRILO_VELOCIMETRO_PING_DUR=1",
                                  "KAVRILO_VELOCIMETRO_DL_DUR=1", "KAVRILO_VELOCIMETRO_UL_DUR=1"},
                     .workingDir = dir.path().string(),
                     .timeout = 60s});
  ASSERT_EQ(run.exitCode, 0) << run.stderrText;

  const auto doc = nlohmann::json::parse(testing::ReadFile(dir.path() / "r.json"));
  const auto& report = doc["report"];
  EXPECT_EQ(report["network_health"]["EstadualDivergency"], true);
  EXPECT_NE(run.stderrText.find("Sucesso em 'Ping HTTP' para Velocímetro Estadual"),
            std::string::npos);
  const std::string unavailable = "pré-teste de trace não disponível nesta versão do cliente";
  for (const char* member : {"public_velocimetro_result", "estadual_velocimetro_result"}) {
    SCOPED_TRACE(member);
    EXPECT_EQ(report[member]["error"], unavailable);
    EXPECT_EQ(report[member]["speed"]["DownloadMbps"].get<double>(), 0);
  }
  EXPECT_EQ(report["execution_score"], "0/2");
  EXPECT_TRUE(velocimetro.requests().empty());
}

}  // namespace
}  // namespace kavrilo
