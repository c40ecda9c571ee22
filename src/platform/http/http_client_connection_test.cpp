/*
 * Drives HttpClient against loopback servers started inside each test, so that no request leaves
 * the machine. The fixture first clears the proxy and certificate variables; a test then sets what
 * it needs, sends requests through Do and checks the answer, its timings or what the server's
 * handler saw. Handlers run on server threads, so the state they share with a test body sits
 * behind a mutex.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/http/http_client.h"
#include "support/loopback_server.h"
#include "support/scoped_env.h"
#include "support/test_ca.h"

// How the client connects: TLS trust, phase timings, connection reuse, proxies
// and concurrent use.
namespace kavrilo::platform {
namespace {

using ::testing::StartsWith;

// Both spellings are listed because libcurl reads most of these variables in either case, and one
// left over would change the route of a request.
constexpr const char* kProxyVariables[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                           "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};

HttpRequest Get(std::string url) {
  HttpRequest request;
  request.url = std::move(url);
  return request;
}

HttpClientOptions KeepAlive(bool on) {
  HttpClientOptions options;
  options.keepAlive = on;
  return options;
}

void answerOk(const httplib::Request&, httplib::Response& res) {
  res.set_content("ok", "text/plain");
}

class HttpConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kProxyVariables) env_.Unset(name);
    // Certificate variables set on the machine running the tests would otherwise decide the TLS
    // outcomes.
    env_.Unset("SSL_CERT_FILE").Unset("SSL_CERT_DIR");
  }

  kavrilo::testing::ScopedEnv env_;
};

TEST_F(HttpConnectionTest, TlsTrustComesFromTheCertificateEnvironment) {
  kavrilo::testing::TestCa ca;
  kavrilo::testing::LoopbackServer server(ca.serverCertFile(), ca.serverKeyFile());
  server.server().Get("/", answerOk);
  server.Start();

  struct Case {
    const char* name;
    const char* variable;
    std::string value;
    std::string host;
    bool wantTrusted;
  };
  // The same server certificate is offered each time. It has to match both the address and the
  // name localhost, and since its CA is a test CA, the last case must fail.
  const Case cases[] = {
      {"CA file", "SSL_CERT_FILE", ca.caFile().string(), "127.0.0.1", true},
      {"CA directory", "SSL_CERT_DIR", ca.caDir().string(), "127.0.0.1", true},
      {"CA file, by name", "SSL_CERT_FILE", ca.caFile().string(), "localhost", true},
      {"system store only", nullptr, "", "127.0.0.1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new scope for each case: the last one is refused only if the variables of the earlier ones
    // are gone again.
    kavrilo::testing::ScopedEnv env;
    if (c.variable != nullptr) env.Set(c.variable, c.value);
    const std::string url = server.url(c.host, "/");
    // A new client has no open connection to reuse, so each case goes through a handshake of its
    // own.
    auto [response, err] = HttpClient().Do(Get(url));
    if (c.wantTrusted) {
      ASSERT_FALSE(err) << err.message();
      EXPECT_EQ(response.statusCode, 200);
      EXPECT_GT(response.timings.tlsHandshake, base::Duration{});
    } else {
      ASSERT_TRUE(err);
      EXPECT_THAT(err.message(), StartsWith("Get \"" + url + "\": "));
      EXPECT_EQ(response.statusCode, 0);
    }
  }
}

TEST_F(HttpConnectionTest, PhaseTimings) {
  kavrilo::testing::LoopbackServer server;
  server.server().Get("/", answerOk);
  server.Start();
  HttpClient client(KeepAlive(false));

  auto [literal, err] = client.Do(Get(server.url("/")));
  ASSERT_FALSE(err) << err.message();
  const HttpTimings& t = literal.timings;
  EXPECT_EQ(t.dnsLookup, base::Duration{});  // an address needs no resolution
  EXPECT_GT(t.tcpConnection, base::Duration{});
  EXPECT_EQ(t.tlsHandshake, base::Duration{});  // plain HTTP
  EXPECT_GT(t.serverProcessing, base::Duration{});
  // A body of two bytes can arrive together with the headers, so zero is allowed here.
  EXPECT_GE(t.contentTransfer, base::Duration{});
  EXPECT_GE(t.total, t.tcpConnection + t.serverProcessing);

  // localhost comes from the hosts file, so resolving it stays on this machine.
  auto [named, namedErr] = client.Do(Get(server.url("localhost", "/")));
  ASSERT_FALSE(namedErr) << namedErr.message();
  EXPECT_EQ(named.body, "ok");
  EXPECT_GE(named.timings.dnsLookup, base::Duration{});
}

TEST_F(HttpConnectionTest, KeepAliveDecidesWhetherConnectionsAreReused) {
  std::mutex mu;
  std::vector<int> ports;
  kavrilo::testing::LoopbackServer server;
  server.server().Get("/", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mu);
    // The client's port identifies the connection: requests that share one connection arrive from
    // the same port.
    ports.push_back(req.remote_port);
    res.set_content("ok", "text/plain");
  });
  server.Start();

  for (bool keepAlive : {false, true}) {
    SCOPED_TRACE(keepAlive ? "keep-alive on" : "keep-alive off");
    {
      // The inner block gives the lock up before the requests start. Held any longer, it would
      // block the handler, and Do would wait for an answer that cannot come.
      std::lock_guard lock(mu);
      ports.clear();
    }
    HttpClient client(KeepAlive(keepAlive));
    for (int i = 0; i < 3; ++i) {
      auto [response, err] = client.Do(Get(server.url("/")));
      ASSERT_FALSE(err) << err.message();
    }
    std::lock_guard lock(mu);
    ASSERT_EQ(ports.size(), 3u);
    const std::set<int> distinct(ports.begin(), ports.end());
    EXPECT_EQ(distinct.size(), keepAlive ? 1u : 3u);
  }
}

TEST_F(HttpConnectionTest, ProxyFromTheEnvironmentUnlessDisabled) {
  kavrilo::testing::LoopbackServer target;
  target.server().Get("/x", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("direct", "text/plain");
  });
  target.Start();
  kavrilo::testing::LoopbackServer proxy;
  // A forward proxy receives the whole URL as the request target.
  proxy.server().Get(".*", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("proxied", "text/plain");
  });
  proxy.Start();
  env_.Set("http_proxy", proxy.url("/"));

  // The two servers give different bodies, so the body tells which one answered. The target is a
  // loopback address, which a no_proxy entry often exempts; the fixture has cleared that variable.
  for (auto [useProxy, want] : {std::pair{true, "proxied"}, {false, "direct"}}) {
    SCOPED_TRACE(useProxy ? "proxy allowed" : "proxy disabled");
    HttpClientOptions options;
    options.useProxy = useProxy;
    auto [response, err] = HttpClient(options).Do(Get(target.url("/x")));
    ASSERT_FALSE(err) << err.message();
    EXPECT_EQ(response.body, want);
  }
}

TEST_F(HttpConnectionTest, OneClientServesManyThreads) {
  kavrilo::testing::LoopbackServer server;
  server.server().Get("/", answerOk);
  server.Start();
  const HttpClient client;  // keep-alive on: handles move between threads

  constexpr int kThreads = 6;
  constexpr int kRequests = 5;
  std::mutex mu;
  std::vector<std::string> failures;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRequests; ++i) {
        auto [response, err] = client.Do(Get(server.url("/")));
        // Workers note failures instead of asserting, because a fatal assertion ends only the
        // function it stands in and not the test.
        if (err || response.body != "ok") {
          std::lock_guard lock(mu);
          failures.push_back(err ? err.message() : response.body);
        }
      }
    });
  }
  // The threads hold references to these locals, so they must end before the test returns; after
  // the joins failures can be read without the lock.
  for (auto& thread : threads) thread.join();
  EXPECT_THAT(failures, ::testing::IsEmpty());
}

}  // namespace
}  // namespace kavrilo::platform
