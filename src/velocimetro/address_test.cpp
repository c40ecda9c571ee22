/*
 * Runs `detectAddress` against servers on the local machine and checks both the metadata and the
 * warning logged. `detect` supplies a minimal session around a base address. The development
 * server covers the ordinary and the busy path, while the bare loopback server lets a test dictate
 * the exact status and body.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "devserver/velocimetro_server.h"
#include "support/log_capture.h"
#include "support/loopback_server.h"
#include "velocimetro/phases.h"

namespace kavrilo::velocimetro {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

// The session's two clients only complete the structure; `detectAddress` makes its own from
// `tuning.addressTimeout`. A test that needs other timing has to pass a `Tuning`.
NetworkMetadata detect(const std::string& baseURL, const Tuning& tuning = {}) {
  const Inputs in{.BaseURL = baseURL};
  const platform::BulkClient client(1s);
  const platform::HttpClient pingClient;
  return detectAddress(
      {.inputs = in, .tuning = tuning, .client = client, .pingClient = pingClient});
}

TEST(DetectAddress, TrailingSlashesOfTheBaseURLAreDropped) {
  devserver::VelocimetroServer server;
  server.Start();
  const NetworkMetadata got = detect(server.url("//"));
  EXPECT_EQ(got.DetectedIP, "127.0.0.1");
  ASSERT_EQ(server.requests().size(), 1u);
  // The server is given as ending in "//", so a plain concatenation would ask for
  // "///api/v1/whatsmyip".
  EXPECT_EQ(server.requests()[0].path, "/api/v1/whatsmyip");
}

// Each case fails at a different point: a bad status with a body that is valid JSON, text that is
// not JSON, a number where a string belongs, and an array where an object belongs. The first shows
// that the status alone is enough to refuse an answer.
TEST(DetectAddress, UnusableAnswersLeaveTheMetadataEmpty) {
  struct Case {
    int status;
    const char* body;
    const char* logged;
  };
  const Case cases[] = {
      {500, "{}", "WARN (velocimetro): Endpoint público (%s) retornou status 500"},
      {200, "not json", "WARN (velocimetro): Erro ao decodificar JSON: json: "},
      {200, R"({"detected_ip": 5})", "WARN (velocimetro): Erro ao decodificar JSON: "},
      {200, "[]", "WARN (velocimetro): Erro ao decodificar JSON: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    testing::LoopbackServer server;
    server.server().Get("/api/v1/whatsmyip", [&](const httplib::Request&, httplib::Response& res) {
      res.status = c.status;
      res.set_content(c.body, "application/json");
    });
    server.Start();
    testing::LogCapture log;
    const NetworkMetadata got = detect(server.url(""));
    EXPECT_EQ(got.DetectedIP, "");
    std::string want = c.logged;
    // The server's address is known only once it runs, so the table holds a "%s" that is filled in
    // here.
    if (auto at = want.find("%s"); at != std::string::npos) {
      want.replace(at, 2, server.url("/api/v1/whatsmyip"));
    }
    ASSERT_EQ(log.lines().size(), 1u);
    // Only the start is compared, which leaves the decoder's detailed wording free to change.
    EXPECT_THAT(log.lines()[0], ::testing::StartsWith(want));
  }
}

TEST(DetectAddress, OtherKeysAreIgnoredAndAllThreeAddressesCopied) {
  testing::LoopbackServer server;
  server.server().Get("/api/v1/whatsmyip", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(
        R"({"detected_ip":"203.0.113.7","x_forwarded_for":"198.51.100.1","x_real_ip":"198.51.100.2","isp":"x"})",
        "application/json");
  });
  server.Start();
  const NetworkMetadata got = detect(server.url(""));
  EXPECT_EQ(got.DetectedIP, "203.0.113.7");
  EXPECT_EQ(got.XForwardedFor, "198.51.100.1");
  EXPECT_EQ(got.XRealIP, "198.51.100.2");
  // The answer's "isp" key must not leak into `ISP`, although the metadata has such a member.
  EXPECT_EQ(got.ISP, "");
}

TEST(DetectAddress, BusyServerIsWaitedFor) {
  devserver::VelocimetroServer server;
  // Four busy answers use up all four attempts, so the lookup ends with the retry error and not
  // with the address.
  server.Set("whatsmyip", {.busyAnswers = 4});
  server.Start();
  testing::LogCapture log;
  // A first wait of 1 ms keeps the repeated attempts from slowing the test.
  const Tuning tuning{.retry = {.firstWait = 1ms}};
  EXPECT_EQ(detect(server.url(), tuning).DetectedIP, "");
  EXPECT_TRUE(log.contains("Falha ao detectar IP (" + server.url("/api/v1/whatsmyip") +
                           "): servidor continua ocupado após 4 tentativas (HTTP 429)"));
}

// The address cannot be parsed, so the call ends before anything is sent and no server is needed.
TEST(DetectAddress, UnmakeableRequestIsLogged) {
  testing::LogCapture log;
  EXPECT_EQ(detect("no scheme").DetectedIP, "");
  EXPECT_TRUE(log.contains("WARN (velocimetro): Erro ao criar request público: parse"));
}

}  // namespace
}  // namespace kavrilo::velocimetro
