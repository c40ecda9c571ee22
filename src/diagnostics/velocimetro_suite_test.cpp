#include "diagnostics/velocimetro_suite.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "devserver/velocimetro_server.h"
#include "support/log_capture.h"

namespace kavrilo::diagnostics {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr const char* kSession = "0123456789abcdef0123456789abcdef";

struct TraceCall {
  std::string url;
  base::Duration timeout;
  std::string sessionID;
  std::string token;
};

// A suite whose pre-test answers with `trace` and `err`, recording its calls,
// and whose phases last fractions of a second.
VelocimetroSuite quickSuite(std::vector<TraceCall>& calls, apphealth::TraceResult trace = {},
                            base::Error err = {}) {
  return {
      .trace =
          [&calls, trace, err](const std::string& url, base::Duration timeout,
                               const std::string& sessionID, const std::string& token) {
            calls.push_back({url, timeout, sessionID, token});
            return base::Outcome<apphealth::TraceResult>{trace, err};
          },
      .pingDuration = 150ms,
      .downloadDuration = 100ms,
      .uploadDuration = 100ms,
      .announcementTimeout = 300ms,
      .tuning = {
          .pingInterval = 30ms, .addressTimeout = 300ms, .uploadGrace = 200ms, .clientGrace = 1s}};
}

// The download ends with a body of known length instead of at its deadline,
// so that its figure does not depend on how many bytes a busy machine moves in
// a fraction of a second; the long limit only bounds a broken run.
VelocimetroSuite downloadEndsWithItsBody(VelocimetroSuite suite,
                                         devserver::VelocimetroServer& server) {
  server.Set("download", {.downloadBytes = 64 * 1024});
  suite.downloadDuration = 30s;
  return suite;
}

// The phases in the order the server saw them. The latency requests sent
// while download and upload run (latency under load) are left out.
std::vector<std::string> endpoints(const devserver::VelocimetroServer& server) {
  std::vector<std::string> out;
  bool underLoad = false;
  for (const auto& r : server.requests()) {
    underLoad = underLoad || r.endpoint == "download";
    if (underLoad && r.endpoint == "ping") continue;
    if (out.empty() || out.back() != r.endpoint) out.push_back(r.endpoint);
  }
  return out;
}

TEST(VelocimetroSuite, FailedPreTestSendsNothingToTheServer) {
  devserver::VelocimetroServer server;
  server.Start();
  testing::LogCapture log;
  std::vector<TraceCall> calls;
  const apphealth::TraceResult partial{.TotalDuration = 3ms};
  const base::Error refused("Get \"x\": connection refused");
  const std::string url = server.url("/velocimetro");

  auto [result, err] =
      runVelocimetroSuite(quickSuite(calls, partial, refused), url, kSession, "tok");

  EXPECT_EQ(err, refused);
  EXPECT_EQ(result.Error, refused.message());
  EXPECT_EQ(result.Trace.TotalDuration, 3ms);
  EXPECT_EQ(result.Speed.DownloadMbps, 0);
  EXPECT_EQ(result.Speed.PacketLossPercent, 0);
  EXPECT_TRUE(server.requests().empty());
  EXPECT_THAT(log.lines(), ElementsAre("WARN: O teste de trace (pré-teste) para " + url +
                                       " falhou: Get \"x\": connection refused"));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].url, url);
  EXPECT_EQ(calls[0].timeout, 30s);
  EXPECT_EQ(calls[0].sessionID, kSession);
  EXPECT_EQ(calls[0].token, "tok");
}

TEST(VelocimetroSuite, AnsweredPreTestRunsTheSpeedTestAtTheHostRoot) {
  devserver::VelocimetroServer server;
  server.Start();
  std::vector<TraceCall> calls;
  const apphealth::TraceResult trace{.TotalDuration = 5ms, .TCPConnection = 1ms};

  // The deployment's URL has a path; the speed test drops it and keeps the port.
  VelocimetroSuite suite = downloadEndsWithItsBody(quickSuite(calls, trace), server);
  // A prompt answer does not wait for these; a busy machine must not turn a
  // slow answer into a missing one.
  suite.tuning.addressTimeout = 30s;
  suite.tuning.uploadGrace = 30s;
  auto [result, err] = runVelocimetroSuite(suite, server.url("/some/path?x=1"), kSession, "tok");

  EXPECT_FALSE(err);
  EXPECT_EQ(result.Error, "");
  EXPECT_EQ(result.Trace.TCPConnection, 1ms);
  EXPECT_GT(result.Speed.DownloadMbps, 0);
  // The upload phase is bound by its clock alone; that it ran is in the
  // endpoints below, and its figure is the measurement's own tests' business.
  EXPECT_EQ(result.Speed.Metadata.DetectedIP, "127.0.0.1");
  EXPECT_THAT(endpoints(server),
              ElementsAre("start", "whatsmyip", "ping", "download", "upload", "end"));
  for (const auto& r : server.requests()) {
    SCOPED_TRACE(r.endpoint);
    EXPECT_TRUE(r.path.starts_with("/api/v1/")) << r.path;
    if (r.endpoint != "whatsmyip") {
      EXPECT_EQ(r.sessionID, kSession);
      EXPECT_EQ(r.authorization, "Bearer tok");
    }
  }
}

TEST(VelocimetroSuite, AnnouncementsGoOutOnceEvenWhenNothingIsMeasured) {
  devserver::VelocimetroServer server;
  for (const char* endpoint : {"whatsmyip", "ping", "download", "upload"}) {
    server.Set(endpoint, {.hang = true});
  }
  server.Start();
  std::vector<TraceCall> calls;
  auto [result, err] = runVelocimetroSuite(quickSuite(calls), server.url(), kSession, "");

  EXPECT_FALSE(err);
  EXPECT_EQ(result.Speed.DownloadMbps, 0);
  EXPECT_EQ(result.Speed.PacketLossPercent, 100);
  EXPECT_EQ(server.count("start"), 1);
  EXPECT_EQ(server.count("end"), 1);
  EXPECT_EQ(server.requests().front().endpoint, "start");
  EXPECT_EQ(server.requests().back().endpoint, "end");
  EXPECT_EQ(server.requests().back().authorization, "");  // no token, no header
}

TEST(VelocimetroSuite, FailedAnnouncementsDoNotFailTheStep) {
  for (const devserver::Misbehaviour& announcement :
       {devserver::Misbehaviour{.hang = true}, devserver::Misbehaviour{.serverError = true}}) {
    SCOPED_TRACE(announcement.hang ? "hang" : "500");
    devserver::VelocimetroServer server;
    server.Set("start", announcement);
    server.Set("end", announcement);
    server.Start();
    std::vector<TraceCall> calls;
    auto [result, err] = runVelocimetroSuite(downloadEndsWithItsBody(quickSuite(calls), server),
                                             server.url(), kSession, "tok");
    EXPECT_FALSE(err);
    EXPECT_EQ(result.Error, "");
    EXPECT_GT(result.Speed.DownloadMbps, 0);
  }
}

TEST(VelocimetroSuite, UnparsableURLAfterAnsweredPreTest) {
  std::vector<TraceCall> calls;
  auto [result, err] = runVelocimetroSuite(quickSuite(calls), "http://[::1/x", kSession, "tok");
  ASSERT_TRUE(err);
  EXPECT_THAT(err.message(),
              ::testing::StartsWith("URL inválida para teste de velocidade: parse "));
  EXPECT_EQ("URL inválida para teste de velocidade: " + result.Error, err.message());
  EXPECT_EQ(result.Speed.PacketLossPercent, 0);
}

}  // namespace
}  // namespace kavrilo::diagnostics
