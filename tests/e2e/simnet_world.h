#pragma once

// A scenario of scripts/simnet brought up for one test under a prefix of its
// own (so tests run at the same time), the product run inside it, and the
// ground truth that `simnet status --json` states for it. The machine's own
// links and routes are compared before and after.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/process/command_runner.h"
#include "support/temp_dir.h"

namespace kavrilo::testing {

class SimnetWorld : public ::testing::Test {
 protected:
  static constexpr int kCannotMakeNamespaces = 77;

  // Brings `scenario` up, or skips the test when namespaces cannot be made.
  // Callers return when IsSkipped() or HasFatalFailure().
  void Up(const std::string& tag, const std::string& scenario) {
    using namespace std::chrono_literals;
    if (::geteuid() != 0) {
      GTEST_SKIP() << "the simulated network needs root to make network namespaces";
    }
    rootBefore_ = RootNamespace();
    prefix_ = tag + std::to_string(::getpid() % 100000);
    auto [up, err] =
        platform::Run(KAVRILO_SOURCE_DIR "/scripts/simnet",
                      {"up", "--name", prefix_, "--scenario", scenario, "--devserver",
                       KAVRILO_DEVSERVER_BINARY, "--netpeers", KAVRILO_NETPEERS_BINARY},
                      {.timeout = 90s});
    if (up.exitCode == kCannotMakeNamespaces) {
      GTEST_SKIP() << "the simulated network cannot be made here: " << up.stderrText;
    }
    wasUp_ = true;
    ASSERT_EQ(up.exitCode, 0) << up.stderrText;
    truth_ = Status();
    ASSERT_TRUE(truth_.is_object()) << "simnet status --json gave no JSON";
  }

  void TearDown() override {
    using namespace std::chrono_literals;
    if (!wasUp_) return;
    auto [down, err] = platform::Run(KAVRILO_SOURCE_DIR "/scripts/simnet",
                                     {"down", "--name", prefix_}, {.timeout = 60s});
    EXPECT_EQ(down.exitCode, 0) << down.stderrText;
    EXPECT_EQ(RootNamespace(), rootBefore_) << "the machine's own links or routes changed";
  }

  nlohmann::json Status() {
    using namespace std::chrono_literals;
    auto [status, err] = platform::Run(KAVRILO_SOURCE_DIR "/scripts/simnet",
                                       {"status", "--name", prefix_, "--json"}, {.timeout = 30s});
    return nlohmann::json::parse(status.stdoutText, nullptr, false);
  }

  // `kavrilo run --steps STEPS` in the client namespace, with `env` added;
  // the saved report document (null when there is none).
  nlohmann::json RunSteps(const std::string& steps, const std::vector<std::string>& env = {},
                          bool upload = false) {
    using namespace std::chrono_literals;
    const auto report = dir_.path() / "report.json";
    std::vector<std::string> args = {"exec", "--name",  prefix_, "--",       KAVRILO_BINARY,
                                     "run",  "--steps", steps,   "--output", report.string()};
    if (!upload) args.push_back("--no-upload");
    const auto started = std::chrono::steady_clock::now();
    auto [run, err] =
        platform::Run(KAVRILO_SOURCE_DIR "/scripts/simnet", args,
                      {.extraEnv = env, .workingDir = dir_.path().string(), .timeout = 300s});
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("%s: steps %s took %.1f s\n", prefix_.c_str(), steps.c_str(), seconds);
    RecordProperty("run_seconds", std::to_string(seconds));
    run_ = run;
    EXPECT_EQ(run.exitCode, 0) << run.stderrText;
    return nlohmann::json::parse(ReadFile(report), nullptr, false);
  }

  // What the world, the gateway or a peer wrote in the network's state.
  std::string StateFile(const std::string& name) {
    return ReadFile(truth_["state"].get<std::string>() + "/" + name);
  }

  nlohmann::json truth_;
  platform::RunResult run_;

 private:
  // The machine's own interfaces (names and flags) and routes.
  static std::string RootNamespace() {
    using namespace std::chrono_literals;
    std::string all;
    for (std::vector<std::string> args : {std::vector<std::string>{"-br", "link", "show"},
                                          {"-4", "route", "show", "table", "all"}}) {
      auto [out, err] = platform::Run("ip", args, {.timeout = 10s});
      all += out.stdoutText;
    }
    return all;
  }

  std::string prefix_;
  std::string rootBefore_;
  bool wasUp_ = false;
  TempDir dir_;
};

// Milliseconds of a report duration (nanoseconds).
inline double Ms(const nlohmann::json& nanoseconds) { return nanoseconds.get<double>() / 1e6; }

// The tolerance of a latency against the configured round trip.
inline double LatencyTolerance(double roundTripMs) { return 2.0 + 0.1 * roundTripMs; }

// `figure` within `tolerance` of the ground truth, printed either way for the
// record of what the product measured in which world.
inline void ExpectNearTruth(const std::string& what, double figure, double truth,
                            double tolerance) {
  std::printf("truth: %s: configured %.4g, measured %.4g (± %.3g)\n", what.c_str(), truth, figure,
              tolerance);
  EXPECT_NEAR(figure, truth, tolerance) << what;
}

// `figure` at least `floor`, printed the same way.
inline void ExpectAtLeast(const std::string& what, double figure, double floor) {
  std::printf("truth: %s: at least %.4g, measured %.4g\n", what.c_str(), floor, figure);
  EXPECT_GE(figure, floor) << what;
}

}  // namespace kavrilo::testing
