#include "velocimetro/run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <string_view>

#include "devserver/velocimetro_server.h"
#include "support/log_capture.h"
#include "velocimetro/loaded_latency.h"
#include "velocimetro/phases.h"
#include "velocimetro/test_support.h"

namespace kavrilo::velocimetro {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Phases of a fraction of a second, and time-outs to match. No wait for an
// idle link before the throughput phases: a busy machine's slow round trips
// would add requests to the counts below (the wait has tests of its own).
Tuning quick() {
  return {.pingInterval = 40ms,
          .addressTimeout = 1500ms,
          .uploadGrace = 300ms,
          .clientGrace = 2s,
          .retry = {.firstWait = 50ms, .drawBelow = [](int64_t) { return int64_t{0}; }},
          .idleWaitLimit = {}};
}

Inputs inputs(const devserver::VelocimetroServer& server, ProgressQueue* progress) {
  return {.BaseURL = server.url(),
          .SessionID = "0123456789abcdef0123456789abcdef",
          .Token = "tok",
          .PingDuration = 300ms,
          .DownloadDuration = 200ms,
          .UploadDuration = 200ms,
          .Progress = progress};
}

// Everything that a run can take at most with quick(): the three phases, the
// address time-out and the upload's grace, plus room for a slow machine.
constexpr base::Duration kRunBound = 300ms + 200ms + 200ms + 1500ms + 300ms + 2s;

// A download that ends with its body rather than at its deadline, so that
// its figure does not depend on how many bytes a busy machine moves in a
// fraction of a second. The phase's limit only bounds a broken run.
constexpr std::uint64_t kKnownDownloadBytes = 64 * 1024;
constexpr base::Duration kDownloadLimit = 30s;

// A latency phase whose first tick leaves a loopback round trip well over a
// second to answer, for checks that need one round trip at least: the phase
// is bound by its clock, so only room makes it hold on a busy machine.
constexpr base::Duration kPingLongEnough = 1500ms;

void downloadEndsWithItsBody(devserver::VelocimetroServer& server, Inputs& in) {
  server.Set("download", {.downloadBytes = kKnownDownloadBytes});
  in.DownloadDuration = kDownloadLimit;
}

TEST(Run, MeasuresEveryPhaseAgainstAWellBehavedServer) {
  devserver::VelocimetroServer server;
  server.Start();
  testing::LogCapture log;
  ProgressDrain drain;
  Inputs in = inputs(server, drain.queue());
  downloadEndsWithItsBody(server, in);
  // Waits for a prompt answer cost nothing, so they are generous here: a
  // busy machine must not turn a slow answer into a missing one.
  Tuning tuning = quick();
  tuning.addressTimeout = 30s;
  tuning.uploadGrace = 30s;
  in.PingDuration = kPingLongEnough;

  auto [result, err] = velocimetro::Run(in, tuning);

  EXPECT_FALSE(err);
  std::vector<std::string> phases;
  for (const auto& u : drain.finish()) phases.push_back(u.Phase + ": " + u.Message);
  EXPECT_THAT(phases, ElementsAre("init: Identificando IP de conexão...",
                                  "ping: Iniciando medição de latência...",
                                  "download: Iniciando medição de download...",
                                  "upload: Iniciando medição de upload..."));
  EXPECT_EQ(result.Metadata.DetectedIP, "127.0.0.1");
  EXPECT_EQ(result.Metadata.XForwardedFor, "");
  EXPECT_EQ(result.PacketLossPercent, 0);
  EXPECT_GT(result.PingMs, 0);
  EXPECT_GT(result.DownloadMbps, 0);
  // The upload is bound by its clock alone and its writer makes its payload
  // first, so a busy machine may send nothing; what was sent counts.
  EXPECT_EQ(result.UploadMbps > 0, server.uploadedBytes() > 0);
  EXPECT_GE(result.TotalDuration, in.PingDuration + in.UploadDuration);
  EXPECT_TRUE(log.lines().empty());

  for (const auto& seen : server.requests()) {
    SCOPED_TRACE(seen.endpoint);
    if (seen.endpoint == "whatsmyip") {
      EXPECT_EQ(seen.userAgent, kUserAgent);
      EXPECT_EQ(seen.sessionID, "");
      EXPECT_EQ(seen.authorization, "");
    } else {
      EXPECT_EQ(seen.sessionID, "0123456789abcdef0123456789abcdef");
      EXPECT_EQ(seen.authorization, "Bearer tok");
    }
  }
  EXPECT_EQ(server.count("whatsmyip"), 1);
  // One tick every 40 ms in 1.5 s after an opening request, and during the
  // 200 ms of each of download and upload one opening request per lane and
  // a tick every 40 ms; a busy machine drops ticks, never adds any.
  EXPECT_LE(server.count("ping"), 38 + 2 * (LoadedLatencyProbe::kLanes + 5));
  EXPECT_EQ(server.count("download"), 1);
  EXPECT_EQ(server.count("upload"), 1);
  EXPECT_EQ(server.count("start") + server.count("end"), 0);  // the suite's business
}

// The throughput so far is told while each transfer phase runs, so a user
// sees the speed before the phase's figure.
TEST(Run, TransferPhasesTellTheirSpeedAsTheyGo) {
  devserver::VelocimetroServer server;
  server.Start();
  Inputs in = inputs(server, nullptr);
  in.DownloadDuration = 1200ms;
  in.UploadDuration = 1200ms;
  std::mutex mu;
  std::map<std::string, std::vector<double>> told;
  in.OnSpeed = [&](const std::string& phase, double mbps) {
    std::lock_guard lock(mu);
    told[phase].push_back(mbps);
  };
  auto [result, err] = velocimetro::Run(in, quick());
  EXPECT_FALSE(err);
  std::lock_guard lock(mu);
  EXPECT_EQ(told.size(), 2u);
  for (const auto& [phase, figures] : told) {
    SCOPED_TRACE(phase);
    // Every 500 ms of a 1.2 s phase: twice, or less on a busy machine.
    EXPECT_GE(figures.size(), 1u);
    EXPECT_LE(figures.size(), 2u);
    for (double mbps : figures) EXPECT_TRUE(std::isfinite(mbps) && mbps >= 0) << mbps;
  }
}

TEST(Run, ErrorAnswersToLatencyRequestsAreRoundTrips) {
  devserver::VelocimetroServer server;
  server.Set("ping", {.serverError = true});
  server.Start();
  testing::LogCapture log;
  Inputs in = inputs(server, nullptr);
  in.PingDuration = kPingLongEnough;
  auto [result, err] = velocimetro::Run(in, quick());
  EXPECT_EQ(result.PacketLossPercent, 0);
  EXPECT_GT(result.PingMs, 0);
}

TEST(Run, PingPhaseShorterThanOneTickMakesNoAttempt) {
  devserver::VelocimetroServer server;
  server.Start();
  testing::LogCapture log;
  Inputs in = inputs(server, nullptr);
  in.PingDuration = 200ms;
  Tuning tuning = quick();
  tuning.pingInterval = 250ms;
  auto [result, err] = velocimetro::Run(in, tuning);
  EXPECT_EQ(result.PacketLossPercent, 100);
  EXPECT_EQ(result.PingMs, 0);
  EXPECT_EQ(result.JitterMs, 0);
  EXPECT_EQ(server.count("ping"), 0);
}

TEST(Run, UnreachableServerGivesZerosAndLossOfEveryAttempt) {
  testing::LogCapture log;
  Inputs in{.BaseURL = "http://127.0.0.1:1",
            .PingDuration = 150ms,
            .DownloadDuration = 100ms,
            .UploadDuration = 100ms};
  auto [result, err] = velocimetro::Run(in, quick());
  EXPECT_FALSE(err);
  EXPECT_EQ(result.PacketLossPercent, 100);
  EXPECT_EQ(result.PingMs, 0);
  EXPECT_EQ(result.DownloadMbps, 0);
  EXPECT_EQ(result.UploadMbps, 0);
  EXPECT_TRUE(log.contains(
      "WARN (velocimetro): Falha ao detectar IP (http://127.0.0.1:1/api/v1/whatsmyip): Get"));
  EXPECT_TRUE(
      log.contains("Upload error: Post \"http://127.0.0.1:1/api/v1/speedtest?phase=upload\""));
}

// Each hostile endpoint ends its phase by the phase's own limit with what was
// measured so far; the other phases are unaffected. Only the hostile phase is
// bound by its clock, and what it is checked for holds however few bytes a
// busy machine moves before the limit; the download of the other cases ends
// with its body.
TEST(Run, HostileServersEndEachPhaseAtItsDeadline) {
  struct Case {
    const char* name;
    const char* endpoint;
    devserver::Misbehaviour behaviour;
    std::function<void(const Result&, const testing::LogCapture&,
                       const devserver::VelocimetroServer&)>
        check;
  };
  const Case cases[] = {
      {"whatsmyip hangs",
       "whatsmyip",
       {.hang = true},
       [](const Result& r, const testing::LogCapture& log, const devserver::VelocimetroServer&) {
         EXPECT_EQ(r.Metadata.DetectedIP, "");
         EXPECT_TRUE(log.contains("Falha ao detectar IP"));
         EXPECT_GT(r.DownloadMbps, 0);
       }},
      {"ping hangs",
       "ping",
       {.hang = true},
       [](const Result& r, const testing::LogCapture&, const devserver::VelocimetroServer&) {
         // The one request under way when the phase ended is not counted.
         EXPECT_EQ(r.PacketLossPercent, 100);
         EXPECT_EQ(r.PingMs, 0);
         EXPECT_GT(r.DownloadMbps, 0);
       }},
      {"download hangs",
       "download",
       {.hang = true},
       [](const Result& r, const testing::LogCapture&, const devserver::VelocimetroServer& s) {
         EXPECT_EQ(r.DownloadMbps, 0);
         EXPECT_EQ(s.count("upload"), 1);
       }},
      {"download trickles without end",
       "download",
       {.trickle = true},
       [](const Result& r, const testing::LogCapture&, const devserver::VelocimetroServer&) {
         EXPECT_GE(r.DownloadMbps, 0);
         EXPECT_LT(r.DownloadMbps, 0.01);
       }},
      {"download trickles a few bytes",
       "download",
       {.trickle = true, .downloadBytes = 3},
       [](const Result& r, const testing::LogCapture&, const devserver::VelocimetroServer&) {
         // Three bytes a pause apart: counted, and far below a hundredth of a
         // megabit per second.
         EXPECT_GT(r.DownloadMbps, 0);
         EXPECT_LT(r.DownloadMbps, 0.01);
       }},
      {"upload hangs",
       "upload",
       {.hang = true},
       [](const Result& r, const testing::LogCapture& log, const devserver::VelocimetroServer&) {
         EXPECT_TRUE(log.contains("Upload error: Post"));
         EXPECT_GT(r.DownloadMbps, 0);
         // What the socket buffers took still counts as written.
         EXPECT_GE(r.UploadMbps, 0);
       }},
      {"upload trickles",
       "upload",
       {.trickle = true},
       [](const Result& r, const testing::LogCapture&, const devserver::VelocimetroServer&) {
         EXPECT_GE(r.UploadMbps, 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    devserver::VelocimetroServer server;
    server.Start();
    Inputs in = inputs(server, nullptr);
    const bool hostileDownload = std::string_view(c.endpoint) == "download";
    if (!hostileDownload || c.behaviour.downloadBytes > 0) downloadEndsWithItsBody(server, in);
    server.Set(c.endpoint, c.behaviour);
    testing::LogCapture log;
    auto [result, err] = velocimetro::Run(in, quick());
    EXPECT_LT(result.TotalDuration, kRunBound);
    c.check(result, log, server);
  }
}

TEST(Run, BusyDownloadWaitsCountInTheElapsedTime) {
  devserver::VelocimetroServer server;
  constexpr std::uint64_t kBytes = 1'000'000;
  server.Set("download", {.busyAnswers = 3, .downloadBytes = kBytes});
  server.Start();
  testing::LogCapture log;
  ProgressDrain drain;
  Inputs in = inputs(server, drain.queue());
  in.DownloadDuration = kDownloadLimit;  // ends with the body
  auto [result, err] = velocimetro::Run(in, quick());

  int busyMessages = 0;
  for (const auto& u : drain.finish()) {
    if (u.Phase == "download" && u.Message.starts_with("Servidor ocupado")) ++busyMessages;
  }
  EXPECT_EQ(busyMessages, 3);
  // Waits of 50, 100 and 200 ms come before the body arrives.
  EXPECT_GT(result.DownloadMbps, 0);
  EXPECT_LE(result.DownloadMbps, megabitsPerSecond(kBytes, 350ms));
}

TEST(Run, UploadOutlastingItsPhaseIsDividedByThePhaseDuration) {
  devserver::VelocimetroServer server;
  server.Set("upload", {.answerDelay = 250ms});
  server.Start();
  testing::LogCapture log;
  // The grace only has to outlast the answer's delay, however busy the machine.
  Tuning tuning = quick();
  tuning.uploadGrace = 30s;
  auto [result, err] = velocimetro::Run(inputs(server, nullptr), tuning);
  EXPECT_FALSE(log.contains("Upload error"));
  // The server read the whole body before its late answer, at least 250 ms
  // after the phase's end. The figure is the rate at which it acknowledged
  // the body during the phase, not everything over the request's whole time;
  // and as it is taken from the first acknowledgement of the body on, it may
  // exceed everything over the phase alone by the moment before that.
  EXPECT_GT(result.UploadMbps, megabitsPerSecond(server.uploadedBytes(), 450ms));
  EXPECT_LE(result.UploadMbps, megabitsPerSecond(server.uploadedBytes(), 200ms) * 1.1);
}

}  // namespace
}  // namespace kavrilo::velocimetro
