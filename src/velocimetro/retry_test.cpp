/*
 * Runs the retry loop against a development server that answers 429 a set number of times.
 * Depending on the case, the tests compare the returned answer or error, the number of requests
 * the server counted, the progress updates and the log lines. Most replace the random extra with a
 * fixed value, which makes the expected texts exact, and use waits of milliseconds.
 */
#include "velocimetro/retry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "devserver/velocimetro_server.h"
#include "support/log_capture.h"
#include "velocimetro/request.h"
#include "velocimetro/test_support.h"

namespace kavrilo::velocimetro {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// `phase` goes into the query and has to match the name the test passes to `Set` and `count`. The
// method is separate from it, and it alone decides the phase named in progress updates.
platform::BulkRequest request(const devserver::VelocimetroServer& server, std::string method,
                              std::string phase,
                              std::optional<platform::SteadyTime> deadline = std::nullopt) {
  auto [r, err] = NewRequest(deadline, std::move(method),
                             server.url("/api/v1/speedtest?phase=" + phase), "s", "t");
  EXPECT_FALSE(err);
  return r;
}

// Fixes the extra at 0, the lowest value a draw may give, so the waits are exactly firstWait × 1,
// 2 and 4.
RetryPolicy noExtra(base::Duration firstWait) {
  return {.firstWait = firstWait, .drawBelow = [](int64_t) { return int64_t{0}; }};
}

std::vector<std::string> messages(const std::vector<ProgressUpdate>& updates) {
  std::vector<std::string> out;
  for (const auto& u : updates) out.push_back(u.Phase + ": " + u.Message);
  return out;
}

TEST(DoWithRetry, WaitsDoublingWhileTheServerIsBusy) {
  devserver::VelocimetroServer server;
  server.Set("download", {.busyAnswers = 3, .downloadBytes = 10});
  server.Start();
  testing::LogCapture log;
  // The progress queue has no buffer, so doWithRetry would block at its first update without a
  // reader in place before the call.
  ProgressDrain drain;

  const platform::BulkClient client(5s);
  auto [response, err] =
      doWithRetry(client, request(server, "GET", "download"), drain.queue(), noExtra(60ms));

  ASSERT_FALSE(err) << err.message();
  EXPECT_EQ(response.statusCode, 200);
  EXPECT_EQ(response.bodyBytes, 10u);  // the busy answers' bodies are not counted
  EXPECT_EQ(server.count("download"), 4);
  // Waits of 0.06, 0.12 and 0.24 s are printed with one decimal, so the first two updates read the
  // same. The log lines below show the doubling exactly.
  EXPECT_THAT(messages(drain.finish(false)),
              ElementsAre("download: Servidor ocupado. Tentando novamente em 0.1s...",
                          "download: Servidor ocupado. Tentando novamente em 0.1s...",
                          "download: Servidor ocupado. Tentando novamente em 0.2s..."));
  EXPECT_THAT(
      log.lines(),
      ElementsAre(
          "WARN (velocimetro): Recebido HTTP 429. Aguardando 60ms antes de tentar novamente.",
          "WARN (velocimetro): Recebido HTTP 429. Aguardando 120ms antes de tentar novamente.",
          "WARN (velocimetro): Recebido HTTP 429. Aguardando 240ms antes de tentar novamente."));
}

TEST(DoWithRetry, RandomExtraIsBelowAQuarterOfTheWait) {
  devserver::VelocimetroServer server;
  server.Set("ping", {.busyAnswers = 2});
  server.Start();
  testing::LogCapture log;
  // Records each bound and draws the largest value allowed. The first wait is 4,000,000 ns, a
  // quarter is 1,000,000, and the total is 4,999,999 ns; the second is 8,000,000 + 1,999,999 =
  // 9,999,999 ns.
  std::vector<int64_t> bounds;
  const RetryPolicy policy{.firstWait = 4ms, .drawBelow = [&](int64_t bound) {
                             bounds.push_back(bound);
                             return bound - 1;
                           }};
  const platform::BulkClient client(5s);
  auto [response, err] = doWithRetry(client, request(server, "GET", "ping"), nullptr, policy);
  ASSERT_FALSE(err);
  EXPECT_THAT(bounds, ElementsAre(1'000'000, 2'000'000));
  EXPECT_TRUE(log.contains("Aguardando 4.999999ms antes"));
  EXPECT_TRUE(log.contains("Aguardando 9.999999ms antes"));
}

TEST(DoWithRetry, PostAnnouncesTheUploadPhase) {
  devserver::VelocimetroServer server;
  server.Set("upload", {.busyAnswers = 1});
  server.Start();
  testing::LogCapture log;
  ProgressDrain drain;
  auto r = request(server, "POST", "upload");
  // The source supplies no bytes: what counts here is the POST method, from which the update takes
  // its phase.
  r.bodySource = [](char*, std::size_t) -> std::size_t { return 0; };
  const platform::BulkClient client(5s);
  auto [response, err] = doWithRetry(client, r, drain.queue(), noExtra(1ms));
  ASSERT_FALSE(err) << err.message();
  EXPECT_EQ(response.statusCode, 200);
  // 1 ms is 0.001 s, which one decimal shows as 0.0.
  EXPECT_THAT(messages(drain.finish(false)),
              ElementsAre("upload: Servidor ocupado. Tentando novamente em 0.0s..."));
}

TEST(DoWithRetry, FourBusyAnswersGiveUpWithoutAFourthWait) {
  devserver::VelocimetroServer server;
  server.Set("download", {.busyAnswers = 10});
  server.Start();
  testing::LogCapture log;
  ProgressDrain drain;
  const platform::BulkClient client(5s);
  auto [response, err] =
      doWithRetry(client, request(server, "GET", "download"), drain.queue(), noExtra(1ms));
  ASSERT_TRUE(err);
  EXPECT_EQ(err.message(), "servidor continua ocupado após 4 tentativas (HTTP 429)");
  // Four requests but three updates and three log lines: the fourth 429 returns before another
  // wait is computed or announced.
  EXPECT_EQ(server.count("download"), 4);
  EXPECT_EQ(drain.finish(false).size(), 3u);
  EXPECT_EQ(log.lines().size(), 3u);
}

TEST(DoWithRetry, DeadlineCutsAWaitShort) {
  devserver::VelocimetroServer server;
  server.Set("download", {.busyAnswers = 10});
  server.Start();
  testing::LogCapture log;
  const auto start = std::chrono::steady_clock::now();
  const platform::BulkClient client(5s);
  // A 30 s wait would end after the deadline, so the call sleeps only until the deadline, 1 s
  // after `start`, and returns without a second request.
  auto [response, err] =
      doWithRetry(client, request(server, "GET", "download", start + 1s), nullptr, noExtra(30s));
  ASSERT_TRUE(err);
  EXPECT_EQ(err.message(), "request deadline exceeded");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
  EXPECT_EQ(server.count("download"), 1);
}

TEST(DoWithRetry, OtherAnswersAndFailuresComeBackAsTheyAre) {
  devserver::VelocimetroServer server;
  server.Set("ping", {.serverError = true});
  server.Start();
  testing::LogCapture log;
  const platform::BulkClient client(5s);
  // A 500 is an answer like any other but 429: it comes back as a value without an error, and the
  // default policy is never consulted.
  auto [answer, answerErr] = doWithRetry(client, request(server, "GET", "ping"), nullptr);
  ASSERT_FALSE(answerErr);
  EXPECT_EQ(answer.statusCode, 500);

  // A transport failure is returned before any status is looked at, with its message unchanged.
  auto [none, err] =
      doWithRetry(client, {.url = "http://127.0.0.1:1/api/v1/speedtest?phase=download"}, nullptr);
  ASSERT_TRUE(err);
  EXPECT_THAT(err.message(), ::testing::StartsWith("Get \"http://127.0.0.1:1/"));
  // Neither call waited, so neither logged a retry.
  EXPECT_THAT(log.lines(), IsEmpty());
}

}  // namespace
}  // namespace kavrilo::velocimetro
