/*
 * Drives Client against SpeedtestFake, a service with test servers on loopback whose delays,
 * faults and bodies each test sets. The tests follow the client's own path: user and server list,
 * choice of a server, ping, then download and upload. Those that expect success mostly use roomy
 * time limits, while those that expect a fault use short ones and also check that the call ended
 * in time. The fake's request and connection counters show what the returned values cannot.
 */
#include "platform/speedtest/client.h"

#include <gtest/gtest.h>

#include <optional>

#include "devserver/speedtest/speedtest_fake.h"
#include "platform/speedtest/easy_request.h"
#include "support/scoped_env.h"
#include "support/test_ca.h"

namespace kavrilo::platform::speedtest {
namespace {

using devserver::Fault;
using devserver::SpeedtestFake;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Short phases: the fake is on loopback.
ClientOptions quickOptions() {
  // Fields not named here keep the ClientOptions defaults, among them 5 candidates, 3 choice
  // samples and 10 ping samples; the request count in the ping test depends on the last.
  return ClientOptions{
      .userAgent = "Kavrilo/test",
      .fetchTimeout = milliseconds(800),
      .choiceTimeout = milliseconds(800),
      .latencyTimeout = milliseconds(300),
      .pingTimeout = milliseconds(800),
      .connections = 3,
      .downloadDuration = milliseconds(300),
      .uploadDuration = milliseconds(300),
  };
}

// For the paths that must succeed: bounds that no busy machine or sanitizer
// reaches, so only a fault fails them. The hostile cases keep quickOptions'
// short bounds, which they are meant to hit.
ClientOptions roomyOptions() {
  // The download and upload durations stay at 300 ms: they set how long a phase runs, not a limit
  // it has to beat.
  ClientOptions options = quickOptions();
  options.fetchTimeout = options.choiceTimeout = options.pingTimeout = seconds(10);
  options.latencyTimeout = seconds(5);
  return options;
}

// Builds the list entry of the fake's server i directly, so a test can use it without fetching the
// list first. It carries no coordinates.
Server listed(const SpeedtestFake& fake, std::size_t i) {
  return Server{
      .ID = std::to_string(9001 + i), .Host = fake.TestServerHost(i), .URL = fake.TestServerURL(i)};
}

// A phase that must end by its bound does, with room for a slow machine.
template <class F>
base::Duration timed(F&& f) {
  // The callable's result is dropped, so callers assign what they need to a captured variable
  // inside it.
  const auto start = Clock::now();
  f();
  return Clock::now() - start;
}
constexpr base::Duration kSlack = seconds(3);

TEST(SpeedtestClient, FetchesUserAndServersNearestFirst) {
  devserver::SpeedtestFakeOptions options;
  std::swap(options.servers[0], options.servers[2]);  // listed far-first
  SpeedtestFake fake(options);
  fake.Start();
  Client client(fake.ServiceURL(), roomyOptions());

  // Has to come before FetchServers: the position it stores is what makes the client sort the
  // list.
  auto [user, userErr] = client.FetchUserInfo();
  ASSERT_FALSE(userErr) << userErr.message();
  EXPECT_EQ(user.IP, "198.51.100.23");
  EXPECT_EQ(user.Isp, "Loopback Telecom");
  EXPECT_EQ(fake.LastUserAgent(), "Kavrilo/test");

  auto [servers, listErr] = client.FetchServers();
  ASSERT_FALSE(listErr) << listErr.message();
  ASSERT_EQ(servers.size(), 3u);
  EXPECT_EQ(servers[0].Name, "Brasília");
  EXPECT_EQ(servers[2].Name, "Lisboa");
  // The swap put Brasília in slot 2, so its host must be that of test server 2; this shows that
  // whole entries were reordered, not just names.
  EXPECT_EQ(servers[0].Host, fake.TestServerHost(2));
}

TEST(SpeedtestClient, ServiceOverHTTPSTrustsTheConfiguredCertificateStore) {
  testing::TestCa ca;
  devserver::SpeedtestFakeOptions options;
  options.certFile = ca.serverCertFile();
  options.keyFile = ca.serverKeyFile();
  SpeedtestFake fake(options);
  fake.Start();
  // rfind with position 0 can match only at the start, so this tests for the prefix. Over plain
  // HTTP the rest of the test would prove nothing about certificates.
  ASSERT_EQ(fake.ServiceURL().rfind("https://", 0), 0u);

  // Without the test CA the service's certificate is refused.
  testing::ScopedEnv env;
  // Both variables are cleared so that a store named in the surrounding environment cannot
  // influence the first fetch.
  env.Unset("SSL_CERT_FILE").Unset("SSL_CERT_DIR");
  auto [untrusted, refused] = Client(fake.ServiceURL(), quickOptions()).FetchUserInfo();
  EXPECT_TRUE(refused);

  // The variable changes within the same process, so the fetch below succeeds only if the store is
  // looked up again after the first one.
  env.Set("SSL_CERT_FILE", ca.caFile().string());
  auto [user, err] = Client(fake.ServiceURL(), roomyOptions()).FetchUserInfo();
  ASSERT_FALSE(err) << err.message();
  EXPECT_EQ(user.IP, "198.51.100.23");
}

TEST(SpeedtestClient, ListInServiceOrderWithoutUserPosition) {
  devserver::SpeedtestFakeOptions options;
  std::swap(options.servers[0], options.servers[2]);
  SpeedtestFake fake(options);
  fake.Start();
  Client client(fake.ServiceURL(), roomyOptions());
  // FetchUserInfo was not called, so haveUser_ is still false and the swapped order must come
  // through as it is: Lisboa, moved to the front, stays there.
  auto [servers, err] = client.FetchServers();
  ASSERT_FALSE(err) << err.message();
  EXPECT_EQ(servers[0].Name, "Lisboa");
}

TEST(SpeedtestClient, ServiceFailuresAreErrorsWithinTheirBound) {
  struct Case {
    const char* name;
    bool config;  // else the server list
    Fault fault;
    std::string wantError;
  };
  // Each endpoint gets the same three faults: an error status, a body that does not parse, and no
  // answer until the time limit.
  const Case cases[] = {
      {"config 500", true, Fault::kServerError, "500"},
      {"config garbage", true, Fault::kGarbage, "not XML"},
      {"config hangs", true, Fault::kHang, "deadline exceeded"},
      {"list 500", false, Fault::kServerError, "500"},
      {"list garbage", false, Fault::kGarbage, "speedtest server list: json:"},
      {"list hangs", false, Fault::kHang, "deadline exceeded"},
  };
  SpeedtestFake fake;
  fake.Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All rows share one fake, so both faults are set each time; otherwise the one from an earlier
    // row would still be active.
    fake.SetConfigFault(c.config ? c.fault : Fault::kNone);
    fake.SetListFault(c.config ? Fault::kNone : c.fault);
    Client client(fake.ServiceURL(), quickOptions());
    base::Error err;
    const auto took =
        timed([&] { err = c.config ? client.FetchUserInfo().error : client.FetchServers().error; });
    ASSERT_TRUE(err);
    EXPECT_NE(err.message().find(c.wantError), std::string::npos) << err.message();
    // The limit is 800 ms plus 3 s of slack, so a hanging endpoint must be cut by fetchTimeout and
    // not by some longer default.
    EXPECT_LT(took, quickOptions().fetchTimeout + kSlack);
  }
}

TEST(SpeedtestClient, AnswersLargerThanTheLimitAreRefused) {
  SpeedtestFake fake;
  fake.Start();
  // The body is 4098 bytes of valid JSON, an empty array padded with spaces, so the refusal can
  // come only from its size.
  fake.SetListBody("[" + std::string(4096, ' ') + "]");
  ClientOptions options = quickOptions();
  options.serverListLimit = 1024;
  auto [servers, err] = Client(fake.ServiceURL(), options).FetchServers();
  ASSERT_TRUE(err);
  EXPECT_NE(err.message().find("larger than 1024 bytes"), std::string::npos) << err.message();
}

// A service that ignores the limit asked for lists every server it has: some
// 11,000 entries, past 1 MiB, are still one usable list.
TEST(SpeedtestClient, ServerListOfThousandsOfServersIsRead) {
  SpeedtestFake fake;
  fake.Start();
  std::string list = "[";
  for (int i = 0; i < 12000; ++i) {
    if (i > 0) list += ',';
    list += R"({"url":"http://127.0.0.1:9/speedtest/upload.php","lat":"-23.5","lon":"-46.6",)"
            R"("distance":"12","name":"Server","country":"Brazil","cc":"BR","sponsor":"S",)"
            R"("id":")" +
            std::to_string(i) + R"(","host":"127.0.0.1:9"})";
  }
  list += "]";
  // Guards the test itself: the list has to exceed 1 MiB, the default fetchLimit, so that reading
  // it shows the larger serverListLimit is the one in force.
  ASSERT_GT(list.size(), std::size_t{1} << 20);
  fake.SetListBody(list);
  ClientOptions options = quickOptions();
  options.fetchTimeout = std::chrono::seconds(60);  // a megabyte or more, on a busy machine
  auto [servers, err] = Client(fake.ServiceURL(), options).FetchServers();
  ASSERT_FALSE(err) << err.message();
  // Counting every entry shows that the list was neither cut short nor trimmed to the 10 servers
  // the request asks for.
  EXPECT_EQ(servers.size(), 12000u);
}

TEST(SpeedtestClient, DefaultChoice) {
  struct Case {
    const char* name;
    std::vector<milliseconds> delays;  // latency.txt delay of each test server
    std::vector<Fault> faults;
    int candidates;
    std::vector<std::size_t> wantOrder;  // test server indexes; empty: the choice fails
  };
  // Indexes in wantOrder refer to the fake's servers. In the first row the delays 400, 0 and 200
  // ms give the order 1, 2, 0. In the second, just servers 0 and 1 are candidates, and the quicker
  // 1 comes first.
  const Case cases[] = {
      {"lowest latency first",
       {milliseconds(400), milliseconds(0), milliseconds(200)},
       {Fault::kNone, Fault::kNone, Fault::kNone},
       5,
       {1, 2, 0}},
      {"only the nearest candidates",
       {milliseconds(100), milliseconds(0), milliseconds(0)},
       {Fault::kNone, Fault::kNone, Fault::kNone},
       2,
       {1, 0}},
      {"silent servers are left out",
       {milliseconds(0), milliseconds(0), milliseconds(0)},
       {Fault::kHang, Fault::kServerError, Fault::kNone},
       5,
       {2}},
      {"nobody answers",
       {milliseconds(0), milliseconds(0), milliseconds(0)},
       {Fault::kHang, Fault::kGarbage, Fault::kServerError},
       5,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    devserver::SpeedtestFakeOptions options;
    for (std::size_t i = 0; i < 3; ++i) options.servers[i].latencyDelay = c.delays[i];
    SpeedtestFake fake(options);
    fake.Start();
    for (std::size_t i = 0; i < 3; ++i) fake.SetLatencyFault(i, c.faults[i]);
    ClientOptions clientOptions = quickOptions();
    clientOptions.candidates = c.candidates;
    // Room for the delays above on a loaded machine; the gaps between them are
    // wide so that scheduling noise cannot reorder the servers.
    clientOptions.latencyTimeout = std::chrono::milliseconds(1500);
    // Even one after another, three samples at 400 ms take 1.2 s, well within this limit.
    // quickOptions' 300 ms for a request would have cut that server off.
    clientOptions.choiceTimeout = std::chrono::seconds(4);
    Client client(fake.ServiceURL(), clientOptions);
    // FindServer does not sort by distance, so the order given here stands for nearest first.
    const std::vector<Server> list = {listed(fake, 0), listed(fake, 1), listed(fake, 2)};

    base::Outcome<std::vector<Server>> choice;
    const auto took = timed([&] { choice = client.FindServer(list, {}); });
    EXPECT_LT(took, clientOptions.choiceTimeout + kSlack);
    if (c.wantOrder.empty()) {
      ASSERT_TRUE(choice.error);
      // The "Get" after the colon comes from the probe's own error, so this also checks that the
      // cause is carried into the message.
      EXPECT_NE(choice.error.message().find("no test server answered: Get"), std::string::npos)
          << choice.error.message();
      continue;
    }
    ASSERT_FALSE(choice.error) << choice.error.message();
    std::vector<std::string> hosts;
    // Compares hosts, since the entries made by listed have no name.
    for (const Server& s : choice.value) hosts.push_back(s.Host);
    std::vector<std::string> want;
    for (std::size_t i : c.wantOrder) want.push_back(fake.TestServerHost(i));
    EXPECT_EQ(hosts, want);
    // Server 2 is as quick as server 1 here, so just the cut to two candidates keeps it out; zero
    // requests show that it was not even timed.
    if (c.candidates == 2) {
      EXPECT_EQ(fake.LatencyRequests(2), 0u);
    }
  }
}

TEST(SpeedtestClient, ChoiceFromAnEmptyListOrByIDs) {
  // No fake is needed: an empty list and preferred IDs are both settled before any request is
  // made.
  Client client("http://127.0.0.1:9", quickOptions());
  EXPECT_EQ(client.FindServer({}, {}).error.message(), "the server list is empty");
  const std::vector<Server> list = {{.ID = "1", .Name = "a"}, {.ID = "2", .Name = "b"}};
  // "9" is not in the list and is skipped without an error, because "2" still gives a result.
  auto [chosen, err] = client.FindServer(list, {"2", "9"});
  ASSERT_FALSE(err);
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(chosen[0].Name, "b");
  // With no ID matching, the call fails instead of falling back to the default choice.
  EXPECT_TRUE(client.FindServer(list, {"9"}).error);
}

TEST(SpeedtestClient, PingUsesOneKeptAliveConnection) {
  SpeedtestFake fake;
  fake.Start();
  Client client(fake.ServiceURL(), roomyOptions());
  Server server = listed(fake, 0);
  // An Error is true when something failed, so ASSERT_FALSE means that the ping succeeded.
  ASSERT_FALSE(client.PingTest(server));
  EXPECT_GT(server.Latency, base::Duration{});
  EXPECT_EQ(fake.LatencyRequests(0), 11u);  // a warm-up and ten samples
  // With more than one connection, the time to open it could end up in a sample and raise the
  // latency.
  EXPECT_EQ(fake.LatencyConnections(0), 1u);
}

TEST(SpeedtestClient, DownloadAndUploadOverSeveralConnections) {
  SpeedtestFake fake;
  fake.Start();
  // Phases long enough for bytes to move on a loaded, sanitised build.
  ClientOptions options = roomyOptions();
  options.downloadDuration = options.uploadDuration = milliseconds(1500);
  Client client(fake.ServiceURL(), options);
  Server server = listed(fake, 0);
  // Both phases write to the same Server, one setting DLSpeed and the other ULSpeed, so the two
  // figures can be checked together at the end.
  const base::Error downloadErr = client.DownloadTest(server);
  ASSERT_FALSE(downloadErr) << downloadErr.message();
  const base::Error uploadErr = client.UploadTest(server);
  ASSERT_FALSE(uploadErr) << uploadErr.message();
  EXPECT_GT(server.DLSpeed, 0);
  EXPECT_GT(server.ULSpeed, 0);
  // Three is the number of connections in quickOptions, which roomyOptions keeps; each connection
  // starts with a request of its own.
  EXPECT_GE(fake.DownloadRequests(0), 3u);
  EXPECT_GE(fake.UploadRequests(0), 3u);
  EXPECT_GT(fake.UploadedBytes(0), 0u);
  EXPECT_FALSE(fake.SawBadUpload());  // Content-Length, no 100-continue
  EXPECT_EQ(fake.LastUserAgent(), "Kavrilo/test");
}

// Runs one phase per row against a server that misbehaves in just that phase. Whatever the
// outcome, the call has to return in time.
TEST(SpeedtestClient, HostileTestServersEndEachPhaseWithinItsBound) {
  struct Case {
    const char* name;
    Fault latency, download, upload;
    // A pointer to member lets each row name the phase it runs; the three tests share this
    // signature.
    base::Error (Client::*phase)(Server&);
    // Unset where either outcome is sound because it depends on how many
    // bytes a busy machine moves before the deadline: what a server that
    // never reads takes into its socket buffers, whether a stalling or
    // trickling server's first bytes arrive in time.
    std::optional<bool> wantError;
  };
  // In the slow latency row every answer comes after 400 ms, past the 300 ms allowed for a
  // request, so no sample is left and the ping must fail.
  const Case cases[] = {
      {"latency hangs", Fault::kHang, Fault::kNone, Fault::kNone, &Client::PingTest, true},
      {"latency answers slowly", Fault::kSlow, Fault::kNone, Fault::kNone, &Client::PingTest, true},
      {"latency answers garbage", Fault::kGarbage, Fault::kNone, Fault::kNone, &Client::PingTest,
       true},
      {"download stalls", Fault::kNone, Fault::kHang, Fault::kNone, &Client::DownloadTest,
       std::nullopt},
      {"download trickles", Fault::kNone, Fault::kSlow, Fault::kNone, &Client::DownloadTest,
       std::nullopt},
      {"download refused", Fault::kNone, Fault::kServerError, Fault::kNone, &Client::DownloadTest,
       true},
      {"upload never read", Fault::kNone, Fault::kNone, Fault::kHang, &Client::UploadTest,
       std::nullopt},
      {"upload refused", Fault::kNone, Fault::kNone, Fault::kServerError, &Client::UploadTest,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fake for each row, so that no fault or open connection carries over from the one
    // before.
    SpeedtestFake fake;
    fake.Start();
    fake.SetSlowDelay(milliseconds(400));  // longer than a latency request may take
    fake.SetLatencyFault(0, c.latency);
    fake.SetDownloadFault(0, c.download);
    fake.SetUploadFault(0, c.upload);
    Client client(fake.ServiceURL(), quickOptions());
    // Also new for each row, so that a speed set by an earlier phase cannot pass for this one's.
    Server server = listed(fake, 0);
    base::Error err;
    // The inner parentheses are required: a call binds tighter than .*, so without them the
    // expression would not compile.
    const auto took = timed([&] { err = (client.*c.phase)(server); });
    if (c.wantError) {
      EXPECT_EQ(static_cast<bool>(err), *c.wantError) << err.message();
    } else {
      // Either outcome, but a consistent one: the bytes that came count, and
      // only a phase that moved none fails, saying so.
      const double figure = c.phase == &Client::UploadTest ? server.ULSpeed : server.DLSpeed;
      // A figure above zero and an error exclude each other: the client sets the speed only when
      // bytes moved, and returns an error only when none did.
      EXPECT_EQ(figure > 0, !err) << err.message();
      if (err) {
        // The prefix fits both "nothing downloaded" and "nothing uploaded", with or without a
        // cause after it.
        EXPECT_EQ(err.message().rfind("nothing ", 0), 0u) << err.message();
      }
    }
    // One bound serves all three phases: the ping's 800 ms is longer than the 300 ms of a transfer
    // phase, and the slack comes on top.
    EXPECT_LT(took, quickOptions().pingTimeout + kSlack);
  }
}

}  // namespace
}  // namespace kavrilo::platform::speedtest
