/*
 * Drives Run with clients whose answers are fixed in advance and checks the returned figures, the
 * error, the progress messages and the log. ScriptedClient holds one answer per operation; a test
 * changes the answers it cares about and hands the script to runWith, which gives Run a copy
 * through the client factory and gathers what comes back. The default answers describe a run that
 * succeeds throughout, so a test states only its deviation. The last test uses the real service
 * client against a server on the loopback interface instead, and so covers the requests and the
 * User-Agent too.
 */
#include "publicspeedtest/run.h"

#include <gtest/gtest.h>

#include "devserver/speedtest/speedtest_fake.h"
#include "platform/speedtest/client_config.h"
#include "support/log_capture.h"

namespace kavrilo::publicspeedtest {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

// A client whose every answer the test sets.
struct ScriptedClient final : SpeedtestClient {
  // The country here is "BR" while the chosen server says "Brazil", so a test can tell which of
  // the two reached the result.
  base::Outcome<User> user{
      {.IP = "203.0.113.9", .Isp = "Provedor", .Country = "BR", .Lat = "-15.78", .Lon = "-47.93"}};
  // The listed server has only a name; country and host stand in the choice below. A result that
  // shows them must have taken them from FindServer's answer, not from the list.
  base::Outcome<std::vector<Server>> servers{{Server{.Name = "Brasília"}}};
  base::Outcome<std::vector<Server>> choice{
      {Server{.Name = "Brasília", .Country = "Brazil", .Host = "st.example:8080"}}};
  // Neither time is a whole number of milliseconds, so cutting and rounding give different
  // figures: 12.9 ms must become 12, not 13, and 0.9 ms must become 0, not 1.
  base::Duration latency = microseconds(12900);
  base::Duration jitter = microseconds(900);
  // Speeds are in bytes per second: 1250000 * 8 / 1000000 gives 10 Mbit/s for the download, and
  // 2500000 gives 20 for the upload.
  double dlSpeed = 1250000;
  double ulSpeed = 2500000;
  // A default base::Error means success; a test assigns one of these to make that step fail.
  base::Error pingErr, downloadErr, uploadErr;

  base::Outcome<User> FetchUserInfo() override { return user; }
  base::Outcome<std::vector<Server>> FetchServers() override { return servers; }
  base::Outcome<std::vector<Server>> FindServer(const std::vector<Server>&,
                                                const std::vector<std::string>& ids) override {
    // Run must state no preferred server. EXPECT is used because the ASSERT macros return without
    // a value and so do not compile in a function that returns one.
    EXPECT_TRUE(ids.empty());
    return choice;
  }
  // Figures travel back only through the server object, and here the error is returned before
  // anything is written to it. A failed step therefore leaves the server's earlier figures as they
  // were; the two speed tests below do the same.
  base::Error PingTest(Server& s) override {
    if (pingErr) return pingErr;
    s.Latency = latency;
    s.Jitter = jitter;
    return {};
  }
  base::Error DownloadTest(Server& s) override {
    if (downloadErr) return downloadErr;
    s.DLSpeed = dlSpeed;
    return {};
  }
  base::Error UploadTest(Server& s) override {
    if (uploadErr) return uploadErr;
    s.ULSpeed = ulSpeed;
    return {};
  }
};

// What Run returned plus the progress messages in the order received. It is a plain record of this
// test, unrelated to the template base::Outcome.
struct Outcome {
  Result result;
  base::Error error;
  std::vector<std::string> messages;
};

// The factory copies the script into a new client that Run then owns, so the caller's script stays
// unchanged. Each message is copied into a std::string because the view is only good for as long
// as the text behind it, which belongs to Run.
Outcome runWith(const ScriptedClient& script) {
  Outcome out;
  auto [result, err] = Run([&](std::string_view m) { out.messages.emplace_back(m); },
                           [&] { return std::make_unique<ScriptedClient>(script); });
  out.result = result;
  out.error = err;
  return out;
}

TEST(PublicSpeedtestRun, ReportsEveryStepAndConvertsTheFigures) {
  Outcome out = runWith(ScriptedClient{});
  ASSERT_FALSE(out.error) << out.error.message();
  // The whole list is compared, so a missing, extra or reordered message fails the test as well as
  // a changed text.
  EXPECT_EQ(out.messages, (std::vector<std::string>{
                              "Inicializando o cliente de teste...",
                              "Coletando informações geográficas e de IP...",
                              "IP Público detectado: 203.0.113.9 (Provedor)",
                              "Procurando lista de servidores...",
                              "Buscando o melhor servidor...",
                              "Testando Ping contra Brasília...",
                              "Testando velocidade de Download...",
                              "Testando velocidade de Upload...",
                              "Teste público concluído.",
                          }));
  const Result& r = out.result;
  EXPECT_EQ(r.ClientMetadata.IP, "203.0.113.9");
  EXPECT_EQ(r.ClientMetadata.Isp, "Provedor");
  EXPECT_EQ(r.ClientMetadata.Country, "Brazil");  // the server's, not the user's
  EXPECT_EQ(r.ClientMetadata.Lat, "-15.78");
  EXPECT_EQ(r.ClientMetadata.Lon, "-47.93");
  EXPECT_EQ(r.ServerName, "Brasília");
  EXPECT_EQ(r.ServerHost, "st.example:8080");
  EXPECT_EQ(r.PingMs, 12.0);
  EXPECT_EQ(r.JitterMs, 0.0);
  EXPECT_EQ(r.DownloadMbps, 10.0);
  EXPECT_EQ(r.UploadMbps, 20.0);
  EXPECT_EQ(r.Error, "");
}

TEST(PublicSpeedtestRun, FiguresInWholeMillisecondsAndMegabits) {
  struct Case {
    base::Duration latency, jitter;
    double dl;
    double wantPing, wantJitter, wantDownload;
  };
  // Times lose their fraction: 30.999 ms gives 30, and 2 s plus 1 µs gives 2000. Speeds keep
  // theirs: 62500 bytes/s is 0.5 Mbit/s. The inputs are picked so that the results are exact as
  // doubles, which lets the checks below use plain equality.
  const Case cases[] = {
      {microseconds(12900), microseconds(999), 1250000, 12, 0, 10},
      {milliseconds(0), milliseconds(0), 0, 0, 0, 0},
      {microseconds(1000), microseconds(30999), 125000000, 1, 30, 1000},
      {std::chrono::seconds(2) + microseconds(1), microseconds(1500), 62500, 2000, 1, 0.5},
  };
  for (const Case& c : cases) {
    ScriptedClient script;
    script.latency = c.latency;
    script.jitter = c.jitter;
    script.dlSpeed = c.dl;
    Outcome out = runWith(script);
    EXPECT_EQ(out.result.PingMs, c.wantPing);
    EXPECT_EQ(out.result.JitterMs, c.wantJitter);
    EXPECT_EQ(out.result.DownloadMbps, c.wantDownload);
  }
}

TEST(PublicSpeedtestRun, FailuresKeepWhatWasMeasuredBefore) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing; each
    // one spoils a single answer of a fresh script.
    void (*breakIt)(ScriptedClient&);
    std::string wantError;
    bool wantServer, wantPing, wantDownload;
    std::string lastMessage;
  };
  // Setting only the error leaves the scripted value in place. In "choice fails" the answer still
  // holds Brasília, yet the result must not name it, so Run has to look at the error before the
  // value. An empty choice without an error counts as a failure too, with its own text.
  const Case cases[] = {
      {"server list", [](ScriptedClient& s) { s.servers.error = base::Error("boom"); },
       "falha ao buscar lista de servidores: boom", false, false, false,
       "Procurando lista de servidores..."},
      {"choice fails", [](ScriptedClient& s) { s.choice.error = base::Error("boom"); },
       "não foi possível encontrar um servidor de teste: boom", false, false, false,
       "Buscando o melhor servidor..."},
      {"choice yields nothing", [](ScriptedClient& s) { s.choice.value.clear(); },
       "não foi possível encontrar um servidor de teste: a escolha não retornou nenhum servidor",
       false, false, false, "Buscando o melhor servidor..."},
      {"ping", [](ScriptedClient& s) { s.pingErr = base::Error("boom"); },
       "falha no teste de ping: boom", true, false, false, "Testando Ping contra Brasília..."},
      {"download", [](ScriptedClient& s) { s.downloadErr = base::Error("boom"); },
       "falha no teste de download: boom", true, true, false, "Testando velocidade de Download..."},
      {"upload", [](ScriptedClient& s) { s.uploadErr = base::Error("boom"); },
       "falha no teste de upload: boom", true, true, true, "Testando velocidade de Upload..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedClient script;
    c.breakIt(script);
    Outcome out = runWith(script);
    EXPECT_EQ(out.error.message(), c.wantError);
    // A step is announced before it starts, so the last message names the step that failed and the
    // closing message is missing.
    EXPECT_EQ(out.messages.back(), c.lastMessage);
    const Result& r = out.result;
    EXPECT_EQ(r.ClientMetadata.IP, "203.0.113.9");
    EXPECT_EQ(r.ServerName, c.wantServer ? "Brasília" : "");
    EXPECT_EQ(r.ServerHost, c.wantServer ? "st.example:8080" : "");
    EXPECT_EQ(r.ClientMetadata.Country, c.wantServer ? "Brazil" : "");
    EXPECT_EQ(r.PingMs, c.wantPing ? 12.0 : 0.0);
    EXPECT_EQ(r.DownloadMbps, c.wantDownload ? 10.0 : 0.0);
    // Upload is the last measurement, so its figure stays 0 in all of these cases, the upload
    // failure included.
    EXPECT_EQ(r.UploadMbps, 0.0);
  }
}

TEST(PublicSpeedtestRun, UserInformationFailingIsOnlyAWarning) {
  testing::LogCapture log;
  ScriptedClient script;
  // The scripted user value is still filled beside this error; the empty fields checked below show
  // that nothing is taken from it.
  script.user.error = base::Error("Get \"https://x/speedtest-config.php\": 403");
  Outcome out = runWith(script);
  ASSERT_FALSE(out.error) << out.error.message();
  EXPECT_TRUE(
      log.contains("AVISO: Falha ao buscar informações do usuário (FetchUserInfo): "
                   "Get \"https://x/speedtest-config.php\": 403"));
  const Result& r = out.result;
  EXPECT_EQ(r.ClientMetadata.IP, "");
  EXPECT_EQ(r.ClientMetadata.Isp, "");
  // Empty although the chosen server has "Brazil": the server's country is reported only when the
  // user information was there.
  EXPECT_EQ(r.ClientMetadata.Country, "");
  EXPECT_EQ(r.ClientMetadata.Lat, "");
  EXPECT_EQ(r.ServerName, "Brasília");
  EXPECT_EQ(r.ServerHost, "st.example:8080");
  EXPECT_EQ(r.PingMs, 12.0);
  EXPECT_EQ(r.DownloadMbps, 10.0);
  EXPECT_EQ(r.UploadMbps, 20.0);
  for (const std::string& m : out.messages) EXPECT_EQ(m.find("IP Público"), std::string::npos);
}

// The service's configuration is outside text: a huge attribute in it must not
// become a huge log line.
TEST(PublicSpeedtestRun, AHugeConfigurationAttributeIsCutInTheLog) {
  testing::LogCapture log;
  ScriptedClient script;
  // The text is made of digits only, but the number is far beyond the range of a double. The
  // assertion after parsing makes sure that the error path is really the one tested.
  const std::string lat(900 * 1000, '9');
  script.user = platform::speedtest::ParseClientConfig(
      R"(<settings><client ip="203.0.113.9" lat=")" + lat + R"(" lon="1"/></settings>)");
  ASSERT_TRUE(script.user.error);
  ASSERT_FALSE(runWith(script).error);
  const auto lines = log.lines();
  // Exactly one line also shows that the long text was not spread over several. It keeps the
  // beginning, which names the problem, and ends in the cut mark; of 900000 digits fewer than 400
  // bytes remain in total.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with(
      "AVISO: Falha ao buscar informações do usuário (FetchUserInfo): speedtest config: client "
      "coordinates do not parse: lat \"999"))
      << lines[0].substr(0, 200);
  EXPECT_TRUE(lines[0].ends_with("9…")) << lines[0].substr(0, 200);
  EXPECT_LT(lines[0].size(), 400u);
}

TEST(PublicSpeedtestRun, WithoutAProgressReceiver) {
  // Run is qualified because testing::Test has a member of that name, which an unqualified call in
  // a test body would find first. The nullptr becomes an empty std::function, and calling that
  // would throw, so Run has to check before it reports.
  auto [result, err] =
      publicspeedtest::Run(nullptr, [] { return std::make_unique<ScriptedClient>(); });
  EXPECT_FALSE(err);
  EXPECT_EQ(result.UploadMbps, 20.0);
}

// The whole test against the loopback stand-in of the service.
TEST(PublicSpeedtestRun, AgainstTheLoopbackService) {
  devserver::SpeedtestFake fake;
  // The server must be running before the factory asks for its URL, and it outlives the client
  // because it is declared first.
  fake.Start();
  // The time-outs only bound waits for prompt answers and keep the product's
  // values, so a busy machine cannot turn a slow answer into a missing one;
  // the phases are long enough for a loaded, sanitised build to move bytes.
  const platform::speedtest::ClientOptions quick{
      .downloadDuration = milliseconds(1500),
      .uploadDuration = milliseconds(1500),
  };
  auto [r, err] =
      publicspeedtest::Run(nullptr, [&] { return NewServiceClient(fake.ServiceURL(), quick); });
  ASSERT_FALSE(err) << err.message();
  EXPECT_EQ(r.ClientMetadata.IP, "198.51.100.23");
  EXPECT_EQ(r.ClientMetadata.Isp, "Loopback Telecom");
  EXPECT_EQ(r.ClientMetadata.Lat, "-15.7801");
  EXPECT_FALSE(r.ClientMetadata.Country.empty());
  EXPECT_FALSE(r.ServerName.empty());
  EXPECT_NE(r.ServerHost.find("127.0.0.1:"), std::string::npos);
  // Zero is allowed because a loopback answer often takes less than a millisecond and the fraction
  // is cut off.
  EXPECT_GE(r.PingMs, 0);
  EXPECT_GT(r.DownloadMbps, 0);
  EXPECT_GT(r.UploadMbps, 0);
  // The options above set no User-Agent, so this is the default that NewServiceClient fills in.
  // The text contains the client version and must change with it.
  EXPECT_EQ(fake.LastUserAgent(), "Kavrilo/1.0.0");
}

}  // namespace
}  // namespace kavrilo::publicspeedtest
