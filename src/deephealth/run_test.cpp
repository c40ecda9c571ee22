#include "deephealth/run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "support/closed_connections.h"
#include "support/loopback_server.h"
#include "support/scoped_env.h"

namespace kavrilo::deephealth {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;
using namespace std::chrono_literals;

// Records the pauses instead of waiting them out.
class PauseRecorder {
 public:
  Pause pause() {
    // The function keeps a pointer to this recorder, which must outlive the run. Several workers
    // may call it at once, hence the lock.
    return [this](base::Duration d) {
      std::lock_guard lock(mu_);
      pauses_.push_back(d);
    };
  }
  std::vector<base::Duration> pauses() {
    std::lock_guard lock(mu_);
    return pauses_;
  }

 private:
  std::mutex mu_;
  std::vector<base::Duration> pauses_;
};

// Paths answer after the number of milliseconds they name (/after/50) and
// count their requests, the client ports they saw and how many were in
// flight at once. With ?closed=N the wait starts once N connections have
// ended: an endpoint's client closes its connection when it is done, so the
// answer comes after N other endpoints finished, however loaded the machine.
// With gatherInFlight_ set, the first requests wait until that many are in
// flight together, so a concurrency limit is reached whatever the pace of
// the workers' start.
class RunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"http_proxy", "all_proxy"}) env_.Unset(name);
    auto& s = server_.server();
    s.new_task_queue = [this] { return new testing::ClosedConnectionCounter(connectionsClosed_); };
    s.Get(R"(/after/(\d+).*)", [this](const httplib::Request& req, httplib::Response& res) {
      const int now = ++inFlight_;
      {
        std::lock_guard lock(mu_);
        maxInFlight_ = std::max(maxInFlight_, now);
        ++requests_[req.path];
        ports_[req.path].insert(req.remote_port);
      }
      if (gatherInFlight_ > 0 && !gathered_) {
        testing::WaitUntilAtLeast(inFlight_, gatherInFlight_, 30s);
        gathered_ = true;
      }
      if (req.has_param("closed")) {
        testing::WaitUntilAtLeast(connectionsClosed_, std::stoi(req.get_param_value("closed")),
                                  30s);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(req.matches[1])));
      --inFlight_;
      res.set_content(R"({"status":"alive"})", "application/json");
    });
    // The expected text first, then a long rest of the page.
    s.Get("/long", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard lock(mu_);
        ++requests_[req.path];
        ports_[req.path].insert(req.remote_port);
      }
      res.set_content("<title>ok</title>" + std::string(200 * 1024, 'x'), "text/html");
    });
    s.Get("/auth", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard lock(mu_);
        authorization_ = req.get_header_value("Authorization");
      }
      res.set_content("ok", "text/plain");
    });
    server_.Start();
  }

  int requests(const std::string& path) {
    std::lock_guard lock(mu_);
    // Counts are kept by path without the query, so "/after/30?n=0" and "/after/30?n=1" share one
    // entry. A path that was not requested gives 0.
    return requests_[path];
  }

  testing::ScopedEnv env_;
  testing::LoopbackServer server_;
  std::atomic<int> inFlight_{0};
  std::atomic<int> connectionsClosed_{0};
  int gatherInFlight_ = 0;
  std::atomic<bool> gathered_{false};
  std::mutex mu_;
  int maxInFlight_ = 0;
  std::map<std::string, int> requests_;
  std::map<std::string, std::set<int>> ports_;
  std::string authorization_;
  PauseRecorder recorder_;
};

TEST(Run, EmptyListIsAnError) {
  // Needs no server, as an empty list is refused before any thread starts.
  auto [results, err] = deephealth::Run({}, 3, 2, 10, [](base::Duration) {});
  EXPECT_FALSE(results.has_value());
  ASSERT_TRUE(err);
  EXPECT_EQ(err.message(), "nenhum endpoint configurado para o teste DeepHealth");
}

TEST_F(RunTest, WarmUpThenCountedHitsWithPausesBetween) {
  const std::string url = server_.url("/after/0");
  // Run is qualified because the fixture inherits a member named Run from testing::Test, which an
  // unqualified call would find first.
  auto [results, err] =
      deephealth::Run({{.URL = url, .ExpectedString = R"({"status":"alive"})", .Timeout = 2s}}, 3,
                      1, 1000, recorder_.pause());
  ASSERT_FALSE(err) << err.message();
  ASSERT_EQ(results->size(), 1u);
  const Result& r = results->front();
  EXPECT_EQ(r.URL, url);
  ASSERT_EQ(r.Hits->size(), 3u);
  for (const DeepHealthHitDetail& hit : *r.Hits) {
    EXPECT_EQ(hit.StatusCode, 200);
    EXPECT_TRUE(hit.IsUp && hit.BodyMatch) << hit.Error;
  }
  EXPECT_EQ(requests("/after/0"), 4) << "one warm-up and three counted";
  // Three hits have two gaps. A third entry would mean a pause after the warm-up or after the last
  // hit.
  EXPECT_THAT(recorder_.pauses(), ElementsAre(1s, 1s));
  std::lock_guard lock(mu_);
  EXPECT_EQ(ports_["/after/0"].size(), 1u) << "the endpoint's connection stays open";
}

TEST_F(RunTest, APageGoingOnPastTheTextKeepsItsConnection) {
  auto [results, err] =
      deephealth::Run({{.URL = server_.url("/long"), .ExpectedString = "<title>ok</title>"}}, 3, 1,
                      1, recorder_.pause());
  ASSERT_FALSE(err) << err.message();
  for (const DeepHealthHitDetail& hit : *results->front().Hits) {
    EXPECT_TRUE(hit.IsUp && hit.BodyMatch) << hit.Error;
  }
  EXPECT_EQ(requests("/long"), 4);
  std::lock_guard lock(mu_);
  // Four requests from one port: finding the text early in the body must not cost the endpoint its
  // connection.
  EXPECT_EQ(ports_["/long"].size(), 1u) << "every hit on the warm-up's connection";
}

TEST_F(RunTest, SettingsAreNormalised) {
  // Seven endpoints slower than their start-up: at most five run at once.
  gatherInFlight_ = 5;
  std::vector<Config> endpoints;
  for (int i = 0; i < 7; ++i) {
    endpoints.push_back({.URL = server_.url("/after/30?n=" + std::to_string(i))});
  }
  // All three settings are out of range: 0 hits become 30, -1 workers become 5 and a delay of 0
  // becomes 1 µs.
  auto [results, err] = deephealth::Run(endpoints, 0, -1, 0, recorder_.pause());
  ASSERT_FALSE(err) << err.message();
  ASSERT_EQ(results->size(), 7u);
  for (const Result& r : *results) EXPECT_EQ(r.Hits->size(), 30u) << r.URL;
  EXPECT_EQ(maxInFlight_, 5);
  const auto pauses = recorder_.pauses();
  // Thirty hits leave 29 pauses per endpoint, 203 for the seven.
  EXPECT_EQ(pauses.size(), 7u * 29u);
  EXPECT_TRUE(std::all_of(pauses.begin(), pauses.end(), [](auto d) { return d == 1us; }));
}

TEST_F(RunTest, CompletionOrderAndIdenticalURLs) {
  // The slow endpoint answers after both others are done.
  const std::string slow = server_.url("/after/300?closed=2");
  const std::string fast = server_.url("/after/0");
  std::mutex mu;
  std::vector<std::string> progress;
  auto [results, err] = deephealth::Run({{.URL = slow}, {.URL = fast}, {.URL = fast}}, 1, 3, 10,
                                        recorder_.pause(), [&](const std::string& what) {
                                          std::lock_guard lock(mu);
                                          progress.push_back(what);
                                        });
  ASSERT_FALSE(err) << err.message();
  EXPECT_THAT(progress, ElementsAre("aplicação 1/3", "aplicação 2/3", "aplicação 3/3"));
  ASSERT_EQ(results->size(), 3u);
  EXPECT_EQ((*results)[0].URL, fast);
  EXPECT_EQ((*results)[1].URL, fast);
  EXPECT_EQ((*results)[2].URL, slow);
  EXPECT_EQ(requests("/after/0"), 4) << "each copy is inspected on its own";
}

TEST_F(RunTest, AnUnbuildableURLFailsTheWholeInspectionAfterTheOthers) {
  auto [results, err] =
      deephealth::Run({{.URL = server_.url("/after/0")}, {.URL = "http://host:porta/"}}, 2, 2, 10,
                      recorder_.pause());
  EXPECT_FALSE(results.has_value());
  ASSERT_TRUE(err);
  EXPECT_THAT(err.message(), StartsWith("TECHNICAL_ERROR: URL inválida no DeepHealth "
                                        "http://host:porta/: parse \"http://host:porta/\": "));
  // One warm-up and two hits: the valid endpoint is inspected in full even though its result is
  // then dropped.
  EXPECT_EQ(requests("/after/0"), 3);
}

TEST_F(RunTest, AnUnreachableHostRecordsEveryHitAsFailed) {
  auto [results, err] =
      deephealth::Run({{.URL = "http://127.0.0.1:1/", .Timeout = 1s}}, 3, 1, 10, recorder_.pause());
  // A failed connection is a finding about the endpoint, not an error of the inspection. It
  // appears in each hit, with status 0 because no response arrived.
  ASSERT_FALSE(err) << err.message();
  ASSERT_EQ(results->front().Hits->size(), 3u);
  for (const DeepHealthHitDetail& hit : *results->front().Hits) {
    EXPECT_EQ(hit.StatusCode, 0);
    EXPECT_FALSE(hit.IsUp);
    EXPECT_THAT(hit.Error, StartsWith("Get \"http://127.0.0.1:1/\": "));
  }
}

// A user name and password in a URL are used for the request but never
// recorded: not in the result's URL, nor in the texts of failed hits or of
// the technical error.
TEST_F(RunTest, CredentialsInTheURLAreSentButNeverRecorded) {
  const std::string plain = server_.url("/auth");
  const std::string withCredentials = "http://user:secret@" + plain.substr(7);
  auto [results, err] = deephealth::Run({{.URL = withCredentials, .ExpectedString = "ok"},
                                         {.URL = "http://user:secret@127.0.0.1:1/"}},
                                        1, 2, 10, recorder_.pause());
  ASSERT_FALSE(err) << err.message();
  ASSERT_EQ(results->size(), 2u);
  for (const Result& r : *results) {
    EXPECT_EQ(r.URL.find("secret"), std::string::npos) << r.URL;
    for (const DeepHealthHitDetail& hit : *r.Hits) {
      EXPECT_EQ(hit.Error.find("secret"), std::string::npos) << hit.Error;
    }
  }
  const auto served = std::find_if(results->begin(), results->end(),
                                   [](const Result& r) { return r.URL != "http://127.0.0.1:1/"; });
  ASSERT_NE(served, results->end());
  EXPECT_EQ(served->URL, plain);
  EXPECT_TRUE(served->Hits->front().BodyMatch) << served->Hits->front().Error;
  {
    std::lock_guard lock(mu_);
    EXPECT_EQ(authorization_, "Basic dXNlcjpzZWNyZXQ=");  // user:secret
  }

  auto [none, technical] =
      deephealth::Run({{.URL = "http://user:secret@host:porta/"}}, 1, 1, 10, recorder_.pause());
  EXPECT_THAT(technical.message(),
              StartsWith("TECHNICAL_ERROR: URL inválida no DeepHealth "
                         "http://host:porta/: parse \"http://host:porta/\": "));
}

}  // namespace
}  // namespace kavrilo::deephealth
