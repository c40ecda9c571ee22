/*
 * Checks RunTrace against live loopback peers: what it measures, what it sends and how it fails.
 * The fixture runs a plain and a TLS server whose shared handlers record requests under a mutex,
 * so tests can inspect headers and client ports afterwards. Cases without the fixture use a
 * refused port, an unresolvable name or raw peers that break the protocol or never finish the
 * body. A received answer must give a timed trace, while a failure must give an error and all
 * durations zero.
 */
#include "apphealth/trace.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <string>

#include "support/isolated_network.h"
#include "support/loopback_server.h"
#include "support/raw_peer.h"
#include "support/scoped_env.h"
#include "support/test_ca.h"

namespace kavrilo::apphealth {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using namespace std::chrono_literals;
using testing::RawPeer;

constexpr base::Duration kZero{};

void ExpectAllZero(const TraceResult& t) {
  EXPECT_EQ(t.TotalDuration, kZero);
  EXPECT_EQ(t.DNSLookup, kZero);
  EXPECT_EQ(t.TCPConnection, kZero);
  EXPECT_EQ(t.TLSHandshake, kZero);
  EXPECT_EQ(t.ServerProcessing, kZero);
  EXPECT_EQ(t.ContentTransfer, kZero);
}

// An HTTP and an HTTPS server (trusted through the test CA) with the same
// handlers; each remembers the headers and client ports it saw.
class TraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come before the first HTTPS request: https_ presents a certificate issued by ca_, which
    // the client accepts only if it trusts this file.
    env_.Set("SSL_CERT_FILE", ca_.caFile().string()).Unset("SSL_CERT_DIR");
    for (auto* server : {&http_, &https_}) {
      auto& s = server->server();
      s.Get("/ok", [this](const httplib::Request& req, httplib::Response& res) {
        remember(req);
        res.set_content(std::string(64 * 1024, 'x'), "text/plain");
      });
      s.Get("/404", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
      s.Get("/500", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
      s.Get("/moved", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("/target", 301);
      });
      s.Get("/target", [this](const httplib::Request&, httplib::Response&) { ++targetHits_; });
      server->Start();
    }
  }

  // Runs on server threads while the test thread reads the same fields, hence the lock. headers_
  // keeps just the latest request, whereas ports_ gathers the client ports of all /ok requests to
  // both servers.
  void remember(const httplib::Request& req) {
    std::lock_guard lock(mu_);
    headers_ = req.headers;
    ports_.insert(req.remote_port);
  }

  testing::ScopedEnv env_;
  testing::TestCa ca_;
  testing::LoopbackServer http_;
  // Built from the files of ca_, so ca_ has to stay declared above it: members are initialised in
  // declaration order.
  testing::LoopbackServer https_{ca_.serverCertFile(), ca_.serverKeyFile()};
  std::atomic<int> targetHits_{0};
  std::mutex mu_;
  httplib::Headers headers_;
  std::set<int> ports_;
};

TEST_F(TraceTest, AnyAnswerIsATimedTrace) {
  struct Case {
    testing::LoopbackServer* server;
    const char* path;
  };
  for (const Case& c : {Case{&http_, "/ok"}, Case{&http_, "/404"}, Case{&http_, "/500"},
                        Case{&http_, "/moved"}, Case{&https_, "/ok"}, Case{&https_, "/404"},
                        Case{&https_, "/500"}, Case{&https_, "/moved"}}) {
    const std::string url = c.server->url(c.path);
    SCOPED_TRACE(url);
    auto [t, err] = RunTrace(url, 5s, "", "");
    ASSERT_FALSE(err) << err.message();
    EXPECT_GT(t.TotalDuration, kZero);
    EXPECT_EQ(t.DNSLookup, kZero) << "an address literal needs no resolution";
    EXPECT_GT(t.TCPConnection, kZero);
    EXPECT_GT(t.ServerProcessing, kZero);
    EXPECT_GT(t.ContentTransfer + t.ServerProcessing, kZero);
    if (c.server == &http_) {
      EXPECT_EQ(t.TLSHandshake, kZero) << "plain HTTP has no handshake";
    } else {
      EXPECT_GT(t.TLSHandshake, kZero);
      EXPECT_GE(t.ServerProcessing, t.TLSHandshake) << "server time counts from the TCP connect";
    }
    // TLSHandshake is left out of the sum because ServerProcessing already contains it. With 1ms
    // connect, 5ms handshake and 8ms server time the total must be at least 9ms; adding the
    // handshake would wrongly demand 14ms.
    EXPECT_GE(t.TotalDuration, t.DNSLookup + t.TCPConnection + t.ServerProcessing);
  }
  EXPECT_EQ(targetHits_, 0) << "the redirect is the answer, not followed";
}

TEST_F(TraceTest, AResolvedNameHasALookupTime) {
  // localhost is answered by the transfer library or /etc/hosts, never by a
  // name server.
  auto [t, err] = RunTrace(https_.url("localhost", "/ok"), 5s, "", "");
  ASSERT_FALSE(err) << err.message();
  EXPECT_GT(t.DNSLookup, kZero);
  EXPECT_GT(t.TLSHandshake, kZero);
}

TEST_F(TraceTest, SessionAndTokenHeadersOnlyWhenGiven) {
  ASSERT_FALSE(RunTrace(http_.url("/ok"), 5s, "abc123", "tok").error);
  {
    // The lock must end with this block. Held into the next RunTrace, it would stop remember() on
    // the server thread, and the request would get no answer before its 5s deadline.
    std::lock_guard lock(mu_);
    EXPECT_EQ(headers_.find("X-Test-Session-ID")->second, "abc123");
    EXPECT_EQ(headers_.find("Authorization")->second, "Bearer tok");
  }
  ASSERT_FALSE(RunTrace(http_.url("/ok"), 5s, "", "").error);
  std::lock_guard lock(mu_);
  EXPECT_EQ(headers_.count("X-Test-Session-ID"), 0u);
  EXPECT_EQ(headers_.count("Authorization"), 0u);
  EXPECT_EQ(headers_.count("User-Agent"), 0u);
}

TEST_F(TraceTest, EveryTraceOpensItsOwnConnectionAndIgnoresProxies) {
  std::atomic<int> proxied{0};
  RawPeer proxy([&](int fd, const std::atomic<bool>& stopping) {
    // The count is what exposes a proxied request: for plain HTTP even this 502 would be an
    // answer, and RunTrace would report success.
    ++proxied;
    RawPeer::ReadRequestHead(fd, stopping);
    RawPeer::SendAll(fd, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
  });
  env_.Set("http_proxy", proxy.url()).Set("https_proxy", proxy.url()).Set("all_proxy", proxy.url());
  // An inherited exemption for loopback addresses would let the test pass even if the client
  // honoured the proxy variables.
  env_.Unset("no_proxy").Unset("NO_PROXY");
  for (int i = 0; i < 3; ++i) {
    auto [t, err] = RunTrace(http_.url("/ok"), 5s, "", "");
    ASSERT_FALSE(err) << err.message();
    EXPECT_GT(t.TCPConnection, kZero);
    ASSERT_FALSE(RunTrace(https_.url("/ok"), 5s, "", "").error);
  }
  EXPECT_EQ(proxied, 0);
  std::lock_guard lock(mu_);
  // Three rounds with one HTTP and one HTTPS request each give 3 * 2 = 6 client ports; a reused
  // connection would repeat its port, and the set would hold fewer.
  EXPECT_EQ(ports_.size(), 6u) << "a fresh connection per trace";
}

TEST(Trace, UnbuildableURLIsATechnicalError) {
  auto [t, err] = RunTrace("http://host:porta/", 1s, "", "");
  ASSERT_TRUE(err);
  EXPECT_THAT(err.message(),
              StartsWith("TECHNICAL_ERROR: falha ao criar request para http://host:porta/: parse "
                         "\"http://host:porta/\": "));
  ExpectAllZero(t);
}

TEST(Trace, RefusedConnectionIsTheClientsError) {
  // Port 1 on loopback: nothing listens there on a test machine.
  const std::string url = "http://127.0.0.1:1/";
  auto [t, err] = RunTrace(url, 2s, "", "");
  ASSERT_TRUE(err);
  EXPECT_THAT(err.message(), StartsWith("Get \"http://127.0.0.1:1/\": "));
  ExpectAllZero(t);
}

// Peers that misbehave: each trace ends by its deadline with a complete
// outcome, and the body is never held in memory. The deadline leaves a
// loopback peer ample time to answer on a busy machine.
TEST(Trace, HostilePeersEndByTheDeadline) {
  const auto timeout = 1s;
  struct Case {
    const char* name;
    RawPeer::Conversation talk;
    bool answered;  // an answer arrived, so the trace succeeds
  };
  const Case cases[] = {
      {"accepts and never speaks", RawPeer::Silence, false},
      {"garbage instead of HTTP",
       [](int fd, const std::atomic<bool>& stopping) {
         RawPeer::ReadRequestHead(fd, stopping);
         // There is no HTTP status line in this reply, so the client has no answer to report and
         // the trace fails.
         RawPeer::SendAll(fd, "\x16\x03\x01 ceci n'est pas HTTP\r\n\r\n");
       },
       false},
      {"headers then a body trickling forever",
       [](int fd, const std::atomic<bool>& stopping) {
         RawPeer::ReadRequestHead(fd, stopping);
         // At one byte every 10ms, about 100 bytes arrive within the 1s deadline, so the announced
         // 1000000000 are never complete.
         if (!RawPeer::SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000000000\r\n\r\n")) return;
         while (!stopping && RawPeer::SendAll(fd, "x")) std::this_thread::sleep_for(10ms);
       },
       true},
      {"a multi-gigabyte body",
       [](int fd, const std::atomic<bool>& stopping) {
         RawPeer::ReadRequestHead(fd, stopping);
         // 8589934592 bytes are 8 GiB, or 32768 blocks of 256 KiB. The loop below does not count
         // them: it goes on until a send fails or the peer is told to stop.
         if (!RawPeer::SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 8589934592\r\n\r\n")) {
           return;
         }
         const std::string block(256 * 1024, 'x');
         while (!stopping && RawPeer::SendAll(fd, block)) {
         }
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawPeer peer(c.talk);
    const auto start = std::chrono::steady_clock::now();
    auto [t, err] = RunTrace(peer.url("/"), timeout, "", "");
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_LT(elapsed, timeout + 2s);
    if (c.answered) {
      // The deadline cuts the body off, yet RunTrace reports no error, as it fails only when no
      // answer arrived at all.
      EXPECT_FALSE(err) << err.message();
      EXPECT_GT(t.ContentTransfer, kZero);
      EXPECT_GE(t.TotalDuration, timeout - 100ms) << "the body ran until the deadline";
    } else {
      ASSERT_TRUE(err);
      EXPECT_THAT(err.message(), StartsWith("Get \"" + peer.url("/") + "\": "));
      ExpectAllZero(t);
    }
  }
}

TEST(Trace, UnknownNameFailsWithTheResolversMessage) {
  const std::string url = "https://nao-existe.kavrilo.invalid/";
  base::Outcome<TraceResult> out;
  // A false return means the lookup was not tried in isolation, so the test skips before reading
  // out.
  if (!testing::RunInIsolatedNetwork([&] { out = RunTrace(url, 3s, "", ""); })) {
    GTEST_SKIP() << "no isolated network namespace here; a lookup could reach a name server";
  }
  ASSERT_TRUE(out.error);
  EXPECT_THAT(out.error.message(), StartsWith("Get \"" + url + "\": "));
  EXPECT_THAT(out.error.message(), HasSubstr("resolve"));
  ExpectAllZero(out.value);
}

}  // namespace
}  // namespace kavrilo::apphealth
