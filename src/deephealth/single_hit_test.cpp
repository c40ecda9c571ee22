/*
 * Drives runSingleHit over real loopback sockets and checks the record it returns. The fixture's
 * HTTP server gives the well-formed answers, while RawPeer conversations write bytes by hand for
 * silence, garbage and bodies that never end. One table fixes status, verdict, body match and
 * error text for each kind of answer. The later tests pin down where the response time stops, what
 * a failed attempt records and that a proxy from the environment is used.
 */
#include "deephealth/single_hit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/loopback_server.h"
#include "support/raw_peer.h"
#include "support/scoped_env.h"

namespace kavrilo::deephealth {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using namespace std::chrono_literals;
using testing::RawPeer;

constexpr const char* kHealthy = R"({"status":"UP","groups":["liveness","readiness"]})";

// A peer that answers `head` and then sends `unit` until the client leaves.
RawPeer::Conversation Endless(std::string head, std::string unit, std::chrono::milliseconds gap) {
  return [head, unit, gap](int fd, const std::atomic<bool>& stopping) {
    RawPeer::ReadRequestHead(fd, stopping);
    if (!RawPeer::SendAll(fd, head)) return;
    while (!stopping && RawPeer::SendAll(fd, unit)) {
      if (gap > 0ms) std::this_thread::sleep_for(gap);
    }
  };
}

class SingleHitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The peers listen on loopback, so a proxy inherited from the machine running the tests would
    // divert the requests away from them.
    for (const char* name : {"http_proxy", "all_proxy", "no_proxy"}) env_.Unset(name);
    auto& s = server_.server();
    s.Get("/healthy", [](const httplib::Request&, httplib::Response& res) {
      // The text starts only at byte 100000, so a match proves that the body is read well past its
      // beginning.
      res.set_content(std::string(100000, ' ') + kHealthy, "application/json");
    });
    s.Get("/moved", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("/healthy", 301);
    });
    s.Get("/204", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    // The body does hold the expected text, so BodyMatch staying false shows that a non-2xx answer
    // is judged by its status alone.
    s.Get("/503", [](const httplib::Request&, httplib::Response& res) {
      res.status = 503;
      res.set_content(kHealthy, "application/json");
    });
    server_.Start();
  }

  testing::ScopedEnv env_;
  testing::LoopbackServer server_;
};

TEST_F(SingleHitTest, EveryRowOfTheOutcomeTable) {
  RawPeer silent(RawPeer::Silence);
  RawPeer garbage([](int fd, const std::atomic<bool>& stopping) {
    RawPeer::ReadRequestHead(fd, stopping);
    RawPeer::SendAll(fd, "SSH-2.0-nada a ver\r\n\r\n");
  });
  // At one byte every 10 ms a 2 s time-out lets about 200 of the announced 1000000000 bytes
  // through, so this body can end only by the client leaving.
  RawPeer trickle(Endless("HTTP/1.1 200 OK\r\nContent-Length: 1000000000\r\n\r\n", "x", 10ms));
  RawPeer trickle503(
      Endless("HTTP/1.1 503 Unavailable\r\nContent-Length: 1000000000\r\n\r\n", "x", 10ms));
  // The announced length is 8 GiB, far over kMaxBodyBytes. Units of 256 KiB reach the 8 MiB limit
  // after 32 sends, long before the time-out, so the limit is what ends the read.
  RawPeer huge(Endless("HTTP/1.1 200 OK\r\nContent-Length: 8589934592\r\n\r\n",
                       std::string(256 * 1024, 'x'), 0ms));
  // The text comes first and the body still overruns the limit. The hit must count as a match,
  // because runSingleHit asks the finder before it looks at the body error.
  RawPeer hugeFound(
      Endless("HTTP/1.1 200 OK\r\nContent-Length: 8589934592\r\n\r\n" + std::string(kHealthy),
              std::string(256 * 1024, 'x'), 0ms));

  // Ample for a loopback answer on a busy machine; only the peers that never
  // finish wait it out.
  const auto timeout = 2s;
  const platform::HttpClient client({.timeout = timeout});
  const std::string kMismatch = "corpo da resposta não contém a string esperada";
  struct Case {
    const char* name;
    std::string url;
    std::string expected;
    int status;
    bool isUp;
    bool bodyMatch;
    std::string errorStart;  // the hit's Error begins with this ("" = no error)
    // The empty default lets a row leave this out, since every string contains the empty string.
    std::string errorHas = "";
  };
  // Rows sharing a peer differ in the expected text, which decides whether the body is read. With
  // no text, the trickling 200 is settled at its headers and matches; with one, the same peer runs
  // into the time-out yet stays up with status 200. Failures before any headers keep status 0. The
  // 8388608 looked for in the endless body's error is kMaxBodyBytes in decimal.
  const Case cases[] = {
      {"2xx, text found", server_.url("/healthy"), kHealthy, 200, true, true, ""},
      {"2xx, no text configured", server_.url("/healthy"), "", 200, true, true, ""},
      {"2xx, text absent", server_.url("/healthy"), "DOWN", 200, true, false, kMismatch},
      {"redirect followed to a 200", server_.url("/moved"), kHealthy, 200, true, true, ""},
      {"204 with a text configured", server_.url("/204"), kHealthy, 204, true, false, kMismatch},
      {"503", server_.url("/503"), kHealthy, 503, false, false, "status code inesperado: 503"},
      {"503 whose body trickles: closed unread", trickle503.url(), kHealthy, 503, false, false,
       "status code inesperado: 503"},
      {"2xx trickling, no text: closed unread", trickle.url(), "", 200, true, true, ""},
      {"2xx trickling past the time-out", trickle.url(), kHealthy, 200, true, false,
       "falha ao ler o corpo da resposta: Get \"" + trickle.url() + "\": ",
       "Client.Timeout exceeded"},
      {"endless body without the text", huge.url(), kHealthy, 200, true, false,
       "falha ao ler o corpo da resposta: ", "8388608"},
      {"endless body with the text first", hugeFound.url(), kHealthy, 200, true, true, ""},
      {"refused", "http://127.0.0.1:1/", kHealthy, 0, false, false,
       "Get \"http://127.0.0.1:1/\": "},
      {"never speaks", silent.url(), "", 0, false, false,
       "Get \"" + silent.url() + "\": ", "Client.Timeout exceeded"},
      {"garbage instead of HTTP", garbage.url(), "", 0, false, false,
       "Get \"" + garbage.url() + "\": "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto start = std::chrono::steady_clock::now();
    const DeepHealthHitDetail hit = runSingleHit(client, c.url, c.expected);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // The slack of 2 s on top of the time-out covers a slow machine, yet still catches a hit that
    // goes on reading an endless body.
    EXPECT_LT(elapsed, timeout + 2s);
    EXPECT_FALSE(hit.Timestamp.IsZero());
    EXPECT_EQ(hit.StatusCode, c.status);
    EXPECT_EQ(hit.IsUp, c.isUp);
    EXPECT_EQ(hit.BodyMatch, c.bodyMatch);
    if (c.errorStart.empty()) {
      EXPECT_EQ(hit.Error, "");
    } else {
      EXPECT_THAT(hit.Error, StartsWith(c.errorStart));
      EXPECT_THAT(hit.Error, HasSubstr(c.errorHas));
    }
    EXPECT_GE(hit.ResponseTimeMs, 0);
    // The hit's own interval lies inside the one measured here and both are cut down to whole
    // milliseconds, so the bound holds without slack.
    EXPECT_LE(hit.ResponseTimeMs,
              std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
  }
}

TEST_F(SingleHitTest, ResponseTimeStopsAtTheHeadersNotTheBody) {
  RawPeer trickle(Endless("HTTP/1.1 200 OK\r\nContent-Length: 1000000000\r\n\r\n", "x", 10ms));
  // The body trickles until the time-out; the headers come at once, and a
  // busy machine still delivers them well within half of it.
  const platform::HttpClient client({.timeout = 2s});
  // The text never comes, so the body is read until the time-out, and a time taken at the end of
  // the body would be near 2000 ms.
  const DeepHealthHitDetail hit = runSingleHit(client, trickle.url(), "never there");
  EXPECT_THAT(hit.Error, HasSubstr("Client.Timeout exceeded"));
  EXPECT_LT(hit.ResponseTimeMs, 1000);
}

TEST_F(SingleHitTest, AFailedRequestRecordsHowLongTheAttemptTook) {
  RawPeer silent(RawPeer::Silence);
  const platform::HttpClient client({.timeout = 300ms});
  const DeepHealthHitDetail hit = runSingleHit(client, silent.url(), "");
  EXPECT_EQ(hit.StatusCode, 0);
  // No headers ever arrive, so the time runs up to the failure. The bound sits 10 ms under the
  // time-out to allow for timer rounding.
  EXPECT_GE(hit.ResponseTimeMs, 290);
}

TEST_F(SingleHitTest, TheEnvironmentsProxyCarriesTheRequest) {
  // The proxy answers for a name that is never looked up here: the client
  // hands the whole URL to the proxy.
  RawPeer proxy([](int fd, const std::atomic<bool>& stopping) {
    RawPeer::ReadRequestHead(fd, stopping);
    // The length must equal the JSON's 18 bytes, or the client would wait for more or cut the text
    // short.
    RawPeer::SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 18\r\n\r\n{\"status\":\"alive\"}");
  });
  // Set before the client is built, so the proxy is in place from its first use. Names under
  // .invalid never resolve, so a 200 can come only through the proxy.
  env_.Set("http_proxy", proxy.url());
  const platform::HttpClient client({.timeout = 2s});
  const DeepHealthHitDetail hit =
      runSingleHit(client, "http://servidor.kavrilo.invalid/healthz", R"({"status":"alive"})");
  EXPECT_EQ(hit.StatusCode, 200);
  EXPECT_TRUE(hit.BodyMatch) << hit.Error;
}

}  // namespace
}  // namespace kavrilo::deephealth
