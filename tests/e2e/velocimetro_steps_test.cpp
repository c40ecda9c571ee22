/*
 * Runs the built program as a child process against two HTTP servers on loopback, then checks its
 * JSON report, its stderr and the requests one server recorded. Both servers start before the run
 * because their URLs go into the child's environment. The report's id ties the two halves
 * together, as the recorded requests must carry it.
 */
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
// reachability check.
TEST(VelocimetroSteps, BothStepsMeasureTheLoopbackServer) {
  devserver::VelocimetroServer velocimetro;
  velocimetro.Start();
  testing::LoopbackServer statusPage;
  statusPage.server().Get("/api/status", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"global_state":"operational","groups":[]})", "application/json");
  });
  statusPage.Start();
  testing::TempDir dir;

  // Both velocimetro addresses lead to the same server, one under /velocimetro/ and one at its
  // root. The relative r.json lands in workingDir, where it is read back below.
  auto [run, err] =
      platform::Run(KAVRILO_BINARY, {"run", "--steps", "4,5", "--no-upload", "--output", "r.json"},
                    {.extraEnv = {"STATUS_PAGE_API_URL=" + statusPage.url("/api/status"),
                                  "KAVRILO_SERVER_API=http://127.0.0.1:9",
                                  "KAVRILO_PUBLIC_URL=" + velocimetro.url("/velocimetro/"),
                                  "KAVRILO_ESTADUAL_URL=" + velocimetro.url(),
                                  "KAVRILO_API_KEY=tok", "KAVRILO_VELOCIMETRO_PING_DUR=1",
                                  "KAVRILO_VELOCIMETRO_DL_DUR=1", "KAVRILO_VELOCIMETRO_UL_DUR=1"},
                     .workingDir = dir.path().string(),
                     .timeout = 60s});
  // Stops here on failure, since a failed run may leave no report to parse.
  ASSERT_EQ(run.exitCode, 0) << run.stderrText;

  const auto doc = nlohmann::json::parse(testing::ReadFile(dir.path() / "r.json"));
  const auto& report = doc["report"];
  EXPECT_EQ(report["network_health"]["EstadualDivergency"], true);
  EXPECT_NE(run.stderrText.find("Sucesso em 'Ping HTTP' para Velocímetro Estadual"),
            std::string::npos);
  for (const char* member : {"public_velocimetro_result", "estadual_velocimetro_result"}) {
    SCOPED_TRACE(member);
    const auto& result = report[member];
    EXPECT_FALSE(result.contains("error")) << result.dump();
    EXPECT_GT(result["speed"]["DownloadMbps"].get<double>(), 0);
    EXPECT_GT(result["speed"]["UploadMbps"].get<double>(), 0);
    // Loss must be exactly zero on loopback, while speeds and times vary and need only be
    // positive.
    EXPECT_EQ(result["speed"]["PacketLossPercent"].get<double>(), 0);
    EXPECT_GT(result["speed"]["PingMs"].get<double>(), 0);
    EXPECT_EQ(result["speed"]["network_metadata"]["detected_ip"], "127.0.0.1");
    EXPECT_GT(result["trace"]["TotalDuration"].get<int64_t>(), 0);
  }
  EXPECT_EQ(report["execution_score"], "2/2");
  // One start from each of the two steps, counted on the shared server, gives 2.
  EXPECT_EQ(velocimetro.count("start"), 2);
  EXPECT_EQ(velocimetro.count("end"), 2);
  const std::string session = report["id"];
  for (const auto& seen : velocimetro.requests()) {
    // The session and token are required only of the other endpoints.
    if (seen.endpoint == "whatsmyip") continue;
    EXPECT_EQ(seen.sessionID, session);
    EXPECT_EQ(seen.authorization, "Bearer tok");
  }
}

}  // namespace
}  // namespace kavrilo
