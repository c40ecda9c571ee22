/*
 * Exercises CheckEndpoints through real sockets: a loopback HTTP server supplies answers, a silent
 * peer supplies a time-out, and an isolated network namespace supplies lookups that fail without
 * reaching a name server. The fixture's handlers count requests and hold back the slow answer
 * until the fast connections have closed, which makes the completion order predictable. Tests that
 * use the slow handler therefore set the expected number of fast connections before starting the
 * check.
 */
#include "apphealth/check_endpoints.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "config/targets.h"
#include "support/closed_connections.h"
#include "support/isolated_network.h"
#include "support/loopback_server.h"
#include "support/raw_peer.h"

namespace kavrilo::apphealth {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using namespace std::chrono_literals;
using config::EndpointConfig;
using testing::RawPeer;

constexpr base::Duration kZero{};

bool AllDurationsZero(const EndpointResult& r) {
  return r.TotalTime == kZero && r.DNSLookup == kZero && r.TCPConnection == kZero &&
         r.TLSHandshake == kZero && r.ServerProcessing == kZero && r.ContentTransfer == kZero;
}

class CheckEndpointsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& s = server_.server();
    // The server takes ownership of the queue returned here, hence the bare new. This has to be
    // set before Start, since the server asks for its queue when it begins listening.
    s.new_task_queue = [this] { return new testing::ClosedConnectionCounter(connectionsClosed_); };
    s.Get("/fast", [this](const httplib::Request&, httplib::Response& res) {
      ++hits_;
      res.set_content("ok", "text/plain");
    });
    // Answers only once the client has read every fast answer (the checker
    // closes each connection after its answer; this one's is still open),
    // and some more, so it completes last however loaded the machine is.
    s.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
      ++hits_;
      // The 30s limit keeps a missing fast request from blocking this handler forever.
      testing::WaitUntilAtLeast(connectionsClosed_, fastExpected_, 30s);
      std::this_thread::sleep_for(200ms);
      res.status = 500;
    });
    server_.Start();
  }

  testing::LoopbackServer server_;
  std::atomic<int> hits_{0};
  std::atomic<int> connectionsClosed_{0};
  // A plain int, unlike the counters: the test thread writes it before any request goes out, and
  // server threads only read it afterwards.
  int fastExpected_ = 0;
};

TEST(CheckEndpoints, EmptyListIsAnError) {
  auto [results, err] = CheckEndpoints({}, 1s);
  EXPECT_FALSE(results.has_value());
  ASSERT_TRUE(err);
  EXPECT_EQ(err.message(), "nenhum endpoint configurado para o teste AppHealth");
}

TEST_F(CheckEndpointsTest, ResultsInCompletionOrderAndIdenticalURLsApart) {
  fastExpected_ = 2;
  const std::vector<EndpointConfig> endpoints = {
      {server_.url("/slow"), false},
      {server_.url("/fast"), false},
      {server_.url("/fast"), false},
  };
  // The deadline exceeds the slow handler's 30s wait plus 200ms, so even a stalled wait ends in an
  // answer and not in a DOWN result.
  auto [results, err] = CheckEndpoints(endpoints, 60s);
  ASSERT_FALSE(err) << err.message();
  ASSERT_EQ(results->size(), 3u);
  EXPECT_EQ((*results)[0].URL, server_.url("/fast"));
  EXPECT_EQ((*results)[1].URL, server_.url("/fast"));
  EXPECT_EQ((*results)[2].URL, server_.url("/slow"));
  for (const EndpointResult& r : *results) {
    SCOPED_TRACE(r.URL);
    // Also holds for the 500 from /slow: the checker writes this text whenever RunTrace returns no
    // error, whatever the HTTP status.
    EXPECT_EQ(r.Status, "200 OK");
    EXPECT_THAT(r.Error, IsEmpty());
    EXPECT_FALSE(r.IsSanityCheck);
    EXPECT_GT(r.TotalTime, kZero);
    EXPECT_GT(r.TCPConnection, kZero);
    EXPECT_GT(r.ServerProcessing, kZero);
    EXPECT_EQ(r.DNSLookup, kZero);
    EXPECT_EQ(r.TLSHandshake, kZero);
  }
  EXPECT_GE((*results)[2].ServerProcessing, 200ms) << "the 500 came after the wait";
}

TEST_F(CheckEndpointsTest, ASilentPeerIsDownAtTheDeadlineWhileTheOthersFinish) {
  RawPeer silent(RawPeer::Silence);
  const std::vector<EndpointConfig> endpoints = {
      {silent.url("/"), true},
      {server_.url("/fast"), false},
  };
  auto [results, err] = CheckEndpoints(endpoints, 1500ms);
  ASSERT_FALSE(err) << err.message();
  ASSERT_EQ(results->size(), 2u);
  const auto down = std::find_if(results->begin(), results->end(),
                                 [](const EndpointResult& r) { return r.Status == "DOWN"; });
  ASSERT_NE(down, results->end());
  EXPECT_EQ(down->URL, silent.url("/"));
  EXPECT_TRUE(down->IsSanityCheck);
  EXPECT_THAT(down->Error, StartsWith("Get \"" + silent.url("/") + "\": "));
  EXPECT_THAT(down->Error, HasSubstr("Client.Timeout exceeded"));
  EXPECT_TRUE(AllDurationsZero(*down));
  // The fast answer needs far less than the 1500ms after which the silent peer is given up, so it
  // is delivered first although it is listed second.
  EXPECT_EQ(results->front().URL, server_.url("/fast"));
  EXPECT_EQ(results->front().Status, "200 OK");
}

TEST_F(CheckEndpointsTest, AMalformedURLFailsTheWholeCheckAfterAllWereAsked) {
  fastExpected_ = 1;
  const std::vector<EndpointConfig> endpoints = {
      {server_.url("/fast"), false},
      {"http://host:porta/", false},
      {server_.url("/slow"), false},
  };
  auto [results, err] = CheckEndpoints(endpoints, 5s);
  EXPECT_FALSE(results.has_value());
  ASSERT_TRUE(err);
  EXPECT_THAT(err.message(),
              StartsWith("TECHNICAL_ERROR: falha ao criar request para http://host:porta/: "));
  // Only /fast and /slow reach the server; the malformed URL is rejected before a request is sent.
  // The count is final here because CheckEndpoints joins its workers before it returns, even when
  // it reports an error.
  EXPECT_EQ(hits_, 2);
}

TEST(CheckEndpoints, UnknownNameIsDownWithTheResolversMessage) {
  // Names under .invalid are reserved and never registered, so the lookup must fail wherever the
  // test runs.
  const std::vector<EndpointConfig> endpoints = {{"https://teste.kavrilo.invalid", true}};
  base::Outcome<json::List<EndpointResult>> out;
  if (!testing::RunInIsolatedNetwork([&] { out = CheckEndpoints(endpoints, 3s); })) {
    GTEST_SKIP() << "no isolated network namespace here; a lookup could reach a name server";
  }
  ASSERT_FALSE(out.error) << out.error.message();
  ASSERT_EQ(out.value->size(), 1u);
  const EndpointResult& r = out.value->front();
  EXPECT_TRUE(r.IsSanityCheck);
  EXPECT_EQ(r.Status, "DOWN");
  EXPECT_THAT(r.Error, HasSubstr("Could not resolve host: teste.kavrilo.invalid"));
  EXPECT_TRUE(AllDurationsZero(r));
}

// The built-in list, asked from a network namespace where nothing answers:
// every entry comes back DOWN, only the first flagged as the sanity check.
TEST(CheckEndpoints, BuiltInListInAnIsolatedNetwork) {
  const auto endpoints = config::AppHealthEndpoints();
  base::Outcome<json::List<EndpointResult>> out;
  if (!testing::RunInIsolatedNetwork([&] { out = CheckEndpoints(endpoints, 3s); })) {
    GTEST_SKIP() << "no isolated network namespace here; the built-in hosts must not be asked";
  }
  ASSERT_FALSE(out.error) << out.error.message();
  ASSERT_EQ(out.value->size(), endpoints.size());
  for (const EndpointResult& r : *out.value) {
    SCOPED_TRACE(r.URL);
    EXPECT_EQ(r.Status, "DOWN");
    // Compared by URL because results arrive in completion order, so a position in the results
    // says nothing about the position in the list.
    EXPECT_EQ(r.IsSanityCheck, r.URL == endpoints.front().URL);
    EXPECT_THAT(r.Error, StartsWith("Get \"" + r.URL + "\": "));
  }
}

}  // namespace
}  // namespace kavrilo::apphealth
