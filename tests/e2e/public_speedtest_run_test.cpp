// `kavrilo run --steps 6` with the public speed test pointed at the loopback
// stand-in of the service. The product has no setting for the service's
// address, so the run is made in-process with the step's client injected.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "analysis/analyze.h"
#include "config/settings.h"
#include "devserver/speedtest/speedtest_fake.h"
#include "diagnostics/probes.h"
#include "main/headless_run.h"
#include "publicspeedtest/run.h"
#include "support/temp_dir.h"

namespace kavrilo {
namespace {

using std::chrono::milliseconds;

TEST(PublicSpeedtestRun, StepSixFillsTheReportAgainstTheLoopbackService) {
  // The nearest server answers first, so the choice cannot depend on load.
  devserver::SpeedtestFakeOptions options;
  options.servers[1].latencyDelay = options.servers[2].latencyDelay = milliseconds(250);
  devserver::SpeedtestFake fake(options);
  fake.Start();
  testing::TempDir dir;

  // Everything else points at a closed loopback port.
  const config::Settings settings{.ServerAPI = "http://127.0.0.1:9",
                                  .PublicURL = "http://127.0.0.1:9",
                                  .EstadualURL = "http://127.0.0.1:9",
                                  .StatusPageAPIURL = "http://127.0.0.1:9/api/status"};
  diagnostics::Probes probes = diagnostics::DefaultProbes(settings);
  probes.publicSpeedtest = [&] {
    const platform::speedtest::ClientOptions quick{
        .choiceTimeout = milliseconds(3000),
        .latencyTimeout = milliseconds(300),
        .pingTimeout = milliseconds(800),
        .downloadDuration = milliseconds(300),
        .uploadDuration = milliseconds(300),
    };
    return publicspeedtest::Run(
        nullptr, [&] { return publicspeedtest::NewServiceClient(fake.ServiceURL(), quick); });
  };

  const auto path = dir.path() / "r.json";
  app::ControllerParts parts{.settings = settings, .probes = probes};
  parts.analyze = analysis::Analyze;
  ASSERT_EQ(app::RunHeadless({.steps = {6}, .outputPath = path.string(), .upload = false}, parts),
            0);

  const auto doc = nlohmann::json::parse(testing::ReadFile(path));
  const auto& report = doc["report"];
  const auto& r = report["public_speedtest_result"];
  EXPECT_EQ(r["client_metadata"]["ip"], "198.51.100.23");
  EXPECT_EQ(r["client_metadata"]["isp"], "Loopback Telecom");
  EXPECT_EQ(r["client_metadata"]["country"], "Brazil");
  EXPECT_EQ(r["client_metadata"]["lat"], "-15.7801");
  EXPECT_EQ(r["client_metadata"]["lon"], "-47.9292");
  EXPECT_FALSE(r["server_name"].get<std::string>().empty());
  EXPECT_EQ(r["server_host"].get<std::string>().rfind("127.0.0.1:", 0), 0u);
  EXPECT_GE(r["ping_ms"].get<double>(), 0);
  EXPECT_GE(r["jitter_ms"].get<double>(), 0);
  EXPECT_GT(r["download_mbps"].get<double>(), 0);
  EXPECT_GT(r["upload_mbps"].get<double>(), 0);
  EXPECT_FALSE(r.contains("error"));

  EXPECT_EQ(report["execution_score"], "1/1");
  EXPECT_GT(report["step_timings_ms"]["public_speedtest"].get<int64_t>(), 0);
  for (const auto& step : report["execution_log"]["steps"]) {
    if (step["name"] == "public_speedtest") {
      EXPECT_EQ(step["success"], true);
    }
  }
}

}  // namespace
}  // namespace kavrilo
