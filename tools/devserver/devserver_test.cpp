// The development server on loopback, reached with libcurl. Every request
// goes to 127.0.0.1 by CURLOPT_CONNECT_TO whatever its URL's host, so no name
// is ever looked up.
#include "devserver/devserver.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <string_view>

#include "config/targets.h"
#include "devserver/version_stub.h"
#include "platform/process/command_runner.h"
#include "support/temp_dir.h"

namespace kavrilo::devserver {
namespace {

// Most tests run the server inside the test process: the fixture's start() builds a DevServer on a
// temporary directory, and the https, http and speedtest helpers then read its ports and CA file,
// so start() must come before them. Each helper hands its request to fetch(), which makes one
// libcurl transfer and returns the transfer code, the HTTP status and the body side by side, so a
// TLS failure can be told from a refusal. A few tests need no server and check the stub executable
// and the switch names directly. The last group runs the built program as a child process and
// checks its output, exit status and handling of SIGTERM.
constexpr const char* kMaker = "kavrilo.sistemas.orvante.example";

// The artefact processor name of the machine the tests run on.
#if defined(__x86_64__)
constexpr const char* kThisArch = "amd64";
#elif defined(__aarch64__)
constexpr const char* kThisArch = "arm64";
#else
// Empty means that no stub can be run on this processor; the VersionStub test then skips its run
// step after the format checks.
constexpr const char* kThisArch = "";
#endif

// `code` says whether the transfer worked at all. `status` stays 0 when no HTTP response arrived,
// as after a failed certificate check.
struct Answer {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string body;
};

// An aggregate, so a test names just the members that differ from a plain GET. Designated
// initialisers must follow declaration order, so reordering these members breaks the callers.
// fetch() gives HEAD and POST special treatment; another method name would go out as GET.
struct Request {
  std::string url;
  std::string method = "GET";
  std::string body;
  std::vector<std::string> headers;
};

// libcurl may deliver one body in several pieces, hence the append. Returning anything but the
// full byte count would make it abort the transfer with a write error.
std::size_t collect(char* data, std::size_t size, std::size_t n, void* into) {
  static_cast<std::string*>(into)->append(data, size * n);
  return size * n;
}

// Sends `request` to 127.0.0.1:port whatever host its URL names, trusting
// only `caFile`.
Answer fetch(const Request& request, int port, const std::filesystem::path& caFile) {
  Answer answer;
  CURL* curl = curl_easy_init();
  const std::string connectTo = "::127.0.0.1:" + std::to_string(port);
  curl_slist* connect = curl_slist_append(nullptr, connectTo.c_str());
  // Stays null without extra headers, which leaves libcurl's default ones in place.
  curl_slist* headers = nullptr;
  for (const std::string& h : request.headers) headers = curl_slist_append(headers, h.c_str());
  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_CONNECT_TO, connect);
  // The empty string turns proxies off, including one named by environment variables, which would
  // otherwise take the request away from loopback.
  curl_easy_setopt(curl, CURLOPT_PROXY, "");
  curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
  // Clears a default certificate directory built into libcurl, so that a system CA cannot make a
  // verification succeed.
  curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
  // Limits the whole transfer to 10 seconds, so an unanswered request ends in an error code.
  // curl_easy_setopt is variadic and reads a long here, hence the suffix.
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
  // Setting the method name alone would leave libcurl waiting for a body that a HEAD answer never
  // sends; NOBODY changes both.
  if (request.method == "HEAD") curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  if (request.method == "POST") {
    // libcurl keeps this pointer without copying the bytes, so `request` must stay alive until the
    // transfer is over. The explicit size on the next line keeps a body with a zero byte whole.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size()));
  }
  answer.code = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
  // The handle refers to both lists while it performs, so they can be freed only after the
  // transfer.
  curl_slist_free_all(headers);
  curl_slist_free_all(connect);
  curl_easy_cleanup(curl);
  return answer;
}

std::string sha256Hex(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  std::string hex;
  // Two digits and the terminating zero. The %02x format keeps leading zeros: byte 10 becomes
  // "0a", not "a".
  char two[3];
  for (unsigned int i = 0; i < length; ++i) {
    std::snprintf(two, sizeof two, "%02x", digest[i]);
    hex += two;
  }
  return hex;
}

class DevServerTest : public ::testing::Test {
 protected:
  // Tells a table row which of the three request helpers, and so which port, to use.
  enum { kHTTPS, kHTTP, kSpeedtest };

  // The state directory is always replaced by one under state_, while a log file set by the caller
  // is kept. The default log goes there too, which keeps request lines out of the test output.
  void start(DevServerOptions options = {}) {
    options.stateDir = state_.path() / "state";
    if (options.logFile.empty()) options.logFile = state_.path() / "requests.log";
    server_ = std::make_unique<DevServer>(std::move(options));
    server_->Start();
  }
  Answer https(const Request& r) { return fetch(r, server_->httpsPort(), server_->caFile()); }
  Answer http(const Request& r) { return fetch(r, server_->httpPort(), server_->caFile()); }
  Answer speedtest(const Request& r) {
    return fetch(r, server_->speedtestPort(), server_->caFile());
  }
  // Builds an upload that is accepted when no API key is configured. The Authorization header must
  // stay second, because ARefusedReportIsNotKept replaces headers[1].
  static Request report(std::string body) {
    return {.url = "https://" + std::string(kMaker) + "/report",
            .method = "POST",
            .body = std::move(body),
            .headers = {"Content-Type: application/json", "Authorization: Bearer k"}};
  }

  // Declared before server_ so that it is destroyed after it: the server shuts down while its
  // directory object still exists.
  testing::TempDir state_;
  std::unique_ptr<DevServer> server_;
};

TEST_F(DevServerTest, EachPeerAnswersUnderItsOwnName) {
  start();
  // The port is read from the running server, so this must follow start(). The same host and port
  // text is expected in the server list and used to reach the test server.
  const std::string speedtestHost =
      "speedtest-sp.velocidade.example:" + std::to_string(server_->speedtestPort());
  struct Case {
    std::string name;
    Request request;
    int via;  // kHTTPS, kHTTP or kSpeedtest
    long status;
    std::string body;  // a part of the body ("" checks nothing)
  };
  const std::vector<Case> cases = {
      {"health",
       {.url = "https://kavrilo.sistemas.orvante.example/healthz"},
       kHTTPS,
       200,
       R"({"status":"alive"})"},
      {"version",
       {.url = "https://kavrilo.sistemas.orvante.example/version"},
       kHTTPS,
       200,
       R"("latest_client_version":"1.0.0")"},
      {"velocimetro on the Internet host",
       {.url = "https://kavrilo.sistemas.orvante.example/api/v1/whatsmyip"},
       kHTTPS,
       200,
       R"("detected_ip":"127.0.0.1")"},
      {"velocimetro on the state-network host",
       {.url = "https://kavrilo.intra.orvante.example/api/v1/speedtest?phase=start"},
       kHTTPS,
       200,
       ""},
      {"the state network's reachability check",
       {.url = "https://kavrilo.intra.orvante.example", .method = "HEAD"},
       kHTTPS,
       200,
       ""},
      {"status page",
       {.url = "https://status.sistemas.orvante.example/api/status"},
       kHTTPS,
       200,
       R"("global_state":"operational")"},
      {"speed-test configuration",
       {.url = "https://www.speedtest.net/speedtest-config.php"},
       kHTTPS,
       200,
       R"(<client ip="127.0.0.1")"},
      {"speed-test server list",
       {.url = "https://www.speedtest.net/api/js/servers?engine=js"},
       kHTTPS,
       200,
       "\"host\":\"" + speedtestHost + "\""},
      {"speed-test server",
       {.url = "http://" + speedtestHost + "/speedtest/latency.txt"},
       kSpeedtest,
       200,
       "test=test"},
      {"the connectivity page over plain HTTP",
       {.url = "http://kavrilo.sistemas.orvante.example/conectividade"},
       kHTTP,
       200,
       "kavrilo: conectividade ok\n"},
      {"application over plain HTTP",
       {.url = "http://pericia.orvante.example/ws/Integracao?wsdl"},
       kHTTP,
       200,
       ""},
      {"a name in any case, with a final dot",
       {.url = "http://KAVRILO.Sistemas.orvante.example./healthz"},
       kHTTP,
       200,
       "alive"},
      {"an address reaches the status page",
       {.url = "http://127.0.0.1:" + std::to_string(server_->httpPort()) + "/api/status"},
       kHTTP,
       200,
       "global_state"},
      {"an address reaches the maker's host",
       {.url = "http://127.0.0.1:" + std::to_string(server_->httpPort()) + "/api/v1/whatsmyip"},
       kHTTP,
       200,
       "detected_ip"},
      {"unknown path", {.url = "https://kavrilo.sistemas.orvante.example/nope"}, kHTTPS, 404, ""},
      {"another host's path",
       {.url = "https://status.sistemas.orvante.example/healthz"},
       kHTTPS,
       404,
       ""},
      {"unknown host", {.url = "http://elsewhere.example/"}, kHTTP, 404, ""},
      {"unknown test server",
       {.url = "http://elsewhere.example/speedtest/latency.txt"},
       kSpeedtest,
       404,
       ""},
      {"POST to an unknown path",
       {.url = "https://kavrilo.sistemas.orvante.example/nope", .method = "POST", .body = "x"},
       kHTTPS,
       404,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Answer got = c.via == kHTTPS  ? https(c.request)
                       : c.via == kHTTP ? http(c.request)
                                        : speedtest(c.request);
    // Without a completed transfer the status and body mean nothing, so the test stops here; the
    // checks below let the remaining rows run.
    ASSERT_EQ(got.code, CURLE_OK) << curl_easy_strerror(got.code);
    EXPECT_EQ(got.status, c.status);
    EXPECT_NE(got.body.find(c.body), std::string::npos) << got.body;
  }
}

// What the client's quick-health and deep-health steps ask, from its own
// tables: every URL answers, and the deep ones with their expected text.
TEST_F(DevServerTest, EveryBuiltInHealthURLAnswersAsTheClientExpects) {
  start();
  for (const config::EndpointConfig& endpoint : config::AppHealthEndpoints()) {
    // The sanity check's host must stay unknown to the server, so a 200 cannot be expected from
    // it.
    if (endpoint.SanityCheck) continue;
    SCOPED_TRACE(endpoint.URL);
    // fetch() overrides the URL's port but not its scheme, so the port has to match: an http URL
    // sent to the TLS port would fail.
    const bool plain = endpoint.URL.starts_with("http://");
    const Answer got = plain ? http({.url = endpoint.URL}) : https({.url = endpoint.URL});
    ASSERT_EQ(got.code, CURLE_OK) << curl_easy_strerror(got.code);
    EXPECT_EQ(got.status, 200);
  }
  const std::string serverAPI = "https://" + std::string(kMaker);
  for (const deephealth::Config& endpoint : config::DeepHealthSettings(serverAPI).Endpoints) {
    SCOPED_TRACE(endpoint.URL);
    const Answer got = https({.url = endpoint.URL});
    ASSERT_EQ(got.code, CURLE_OK) << curl_easy_strerror(got.code);
    EXPECT_EQ(got.status, 200);
    EXPECT_NE(got.body.find(endpoint.ExpectedString), std::string::npos) << got.body;
  }
  const Answer actuator =
      https({.url = "https://suporte.sistemas.orvante.example/suporte/actuator/health"});
  // Compares the whole body, so key order and spacing count as well.
  EXPECT_EQ(actuator.body, R"({"status":"UP","groups":["liveness","readiness"]})");
}

// Public clients that read the server list as XML, over HTTPS or plain HTTP,
// find the same servers as the JSON list, each with every attribute they
// read, and each server's latency.txt beside its upload URL answers.
TEST_F(DevServerTest, TheSpeedTestServerListIsAlsoServedAsXML) {
  start();
  const Answer json = https({.url = "https://www.speedtest.net/api/js/servers?engine=js"});
  // The JSON list is the reference for the XML ones. parse() throws on anything that is not JSON,
  // which fails the test.
  const auto listed = nlohmann::json::parse(json.body);
  for (const std::string url : {"https://www.speedtest.net/speedtest-servers-static.php",
                                "http://www.speedtest.net/speedtest-servers-static.php",
                                "https://www.speedtest.net/speedtest-servers.php?threads=4"}) {
    SCOPED_TRACE(url);
    const Answer got = url.starts_with("https") ? https({.url = url}) : http({.url = url});
    ASSERT_EQ(got.status, 200);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(got.body.c_str())) << got.body;
    std::vector<pugi::xml_node> servers;
    for (pugi::xml_node s : doc.child("settings").child("servers").children("server")) {
      servers.push_back(s);
    }
    // Checked before the loop because it indexes both lists with the same i; the two must also
    // agree in order.
    ASSERT_EQ(servers.size(), listed.size());
    for (std::size_t i = 0; i < servers.size(); ++i) {
      const pugi::xml_node s = servers[i];
      for (const char* key : {"url", "name", "country", "sponsor", "id", "host"}) {
        // pugixml gives "" for a missing attribute, so a missing one shows up as a mismatch with a
        // non-empty JSON value. get<std::string> throws on a JSON number, so `id` has to be a
        // string too.
        EXPECT_EQ(s.attribute(key).as_string(), listed[i][key].get<std::string>()) << key;
      }
      EXPECT_EQ(s.attribute("cc").as_string(), listed[i]["cc"].get<std::string>());
      // Coordinates are strings in the JSON and are compared as numbers, so "-15.80" and "-15.8"
      // would count as equal.
      EXPECT_DOUBLE_EQ(s.attribute("lat").as_double(),
                       std::stod(listed[i]["lat"].get<std::string>()));
      EXPECT_DOUBLE_EQ(s.attribute("lon").as_double(),
                       std::stod(listed[i]["lon"].get<std::string>()));
      std::string latency = s.attribute("url").as_string();
      ASSERT_TRUE(latency.ends_with("/upload.php")) << latency;
      // Replaces the last 10 characters, the length of "upload.php", so ".../upload.php" becomes
      // ".../latency.txt". The assertion above guarantees that the string is long enough for the
      // subtraction.
      latency.replace(latency.size() - std::string_view("upload.php").size(), std::string::npos,
                      "latency.txt");
      // "test=test" is 9 characters long; whatever follows it, such as a line end, is not checked.
      EXPECT_EQ(speedtest({.url = latency}).body.substr(0, 9), "test=test") << latency;
    }
  }
  const Answer home = https({.url = "https://www.speedtest.net/"});
  EXPECT_EQ(home.status, 200);
}

// Behind a network's NAT the speed-test service sees the egress address, not
// the machine's own.
TEST_F(DevServerTest, TheSpeedTestReportsThePublicAddressWhenGiven) {
  start({.publicAddress = "198.18.0.77"});
  const Answer got = https({.url = "https://www.speedtest.net/speedtest-config.php"});
  EXPECT_EQ(got.status, 200);
  EXPECT_NE(got.body.find(R"(<client ip="198.18.0.77")"), std::string::npos) << got.body;
}

TEST_F(DevServerTest, TheCertificateNamesThePlayedHostsOnly) {
  start();
  for (const char* host : {"kavrilo.intra.orvante.example", "www.speedtest.net", "github.com"}) {
    SCOPED_TRACE(host);
    // Only the transfer code matters here. libcurl reports CURLE_OK for a 404 as well, so the path
    // need not exist for the certificate to be proved valid for the host.
    EXPECT_EQ(https({.url = std::string("https://") + host + "/"}).code, CURLE_OK);
  }
  // The sanity check's host must stay unknown: not even a certificate for it.
  EXPECT_EQ(https({.url = "https://teste-sanidade.kavrilo.invalid/"}).code,
            CURLE_PEER_FAILED_VERIFICATION);
}

TEST_F(DevServerTest, AReceivedReportIsKeptUnderItsLocator) {
  start();
  const std::string body = R"({"report":{"id":"abc"},"analysis":{}})";
  const Answer got = https(report(body));
  ASSERT_EQ(got.status, 201) << got.body;
  const auto answer = nlohmann::json::parse(got.body);
  EXPECT_EQ(answer["success"], true);
  const std::string locator = answer["public_id"];
  // The list holds exactly the locator just returned, and the file named after it holds the
  // uploaded bytes unchanged.
  EXPECT_EQ(server_->makerAPI().locators(), std::vector<std::string>{locator});
  EXPECT_EQ(testing::ReadFile(server_->reportsDir() / (locator + ".json")), body);

  // Sending the same body again must give a new locator, so a repeated report cannot take the
  // place of the earlier one.
  EXPECT_NE(nlohmann::json::parse(https(report(body)).body)["public_id"], locator);
}

TEST_F(DevServerTest, ARefusedReportIsNotKept) {
  start({.makerAPI = {.apiKey = "secret"}});
  struct Case {
    std::string name;
    Request request;
    long status;
  };
  // Carries the right token, so the 415 can come only from the content type and is not hidden by a
  // 401.
  Request noJSON = report("{}");
  noJSON.headers = {"Content-Type: text/plain", "Authorization: Bearer secret"};
  // Token and type are both right, which leaves the cut-off array as the reason for the 400.
  Request withKey = report("[1, 2");
  withKey.headers[1] = "Authorization: Bearer secret";
  const std::vector<Case> cases = {
      {"wrong token", report("{}"), 401},
      {"not JSON by its type", noJSON, 415},
      {"not a JSON object", withKey, 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(https(c.request).status, c.status);
  }
  // is_empty() throws if the directory does not exist, so this also requires the server to have
  // made it before the first accepted report.
  EXPECT_TRUE(std::filesystem::is_empty(server_->reportsDir()));
}

TEST_F(DevServerTest, TheArtefactMatchesItsDigest) {
  const std::string url = "https://" + std::string(kMaker) + "/download/kavrilo-cli-linux-amd64";
  start();
  const Answer generated = https({.url = url});
  ASSERT_EQ(generated.status, 200);
  // The literal is split because a hex escape takes every hex digit after it: written in one
  // piece, the E of "ELF" would become part of the escape.
  EXPECT_TRUE(
      generated.body.starts_with("\x7f"
                                 "ELF"))
      << generated.body;
  // The digest answer is the bare hex text, with no file name or line end after it.
  EXPECT_EQ(https({.url = url + ".sha256"}).body, sha256Hex(generated.body));
  EXPECT_EQ(https({.url = "https://" + std::string(kMaker) + "/download/other"}).status, 404);
}

// The published client is a real program of the artefact's processor that
// prints the announced version, as an installer checks before the swap.
TEST(VersionStub, PrintsTheVersionWhateverItIsAsked) {
  for (const char* arch : {"amd64", "arm64"}) {
    auto stub = VersionStubExecutable(arch, "1.2.0");
    ASSERT_TRUE(stub) << arch;
    EXPECT_TRUE(
        stub->starts_with("\x7f"
                          "ELF\x02\x01"))
        << arch;
  }
  // An unsupported processor gives an empty result, not a broken file.
  EXPECT_FALSE(VersionStubExecutable("mips", "1.2.0"));
  // Both formats were checked above on any machine; what follows has to execute the file, so it
  // needs a stub for this processor.
  if (std::string_view(kThisArch).empty()) GTEST_SKIP() << "no stub for this processor";

  testing::TempDir dir;
  const auto program = dir.WriteFile("kavrilo", *VersionStubExecutable(kThisArch, "9.8.7-rc1"));
  // The file must be executable by its owner before it can be run.
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  auto [run, err] = platform::Run(program.string(), {"version"}, {});
  ASSERT_FALSE(err) << err.message();
  EXPECT_EQ(run.stdoutText, "9.8.7-rc1\n");
  EXPECT_EQ(run.stderrText, "");
}

TEST_F(DevServerTest, ArtefactsComeFromTheirDirectoryWhenGiven) {
  testing::TempDir artefacts;
  artefacts.WriteFile("kavrilo-gui-darwin-amd64", "new client bytes");
  start({.makerAPI = {
             .latestVersion = "1.2.0", .minVersion = "1.1.0", .artefactDir = artefacts.path()}});
  const std::string base = "https://" + std::string(kMaker);
  EXPECT_EQ(https({.url = base + "/download/kavrilo-gui-darwin-amd64"}).body, "new client bytes");
  EXPECT_EQ(https({.url = base + "/download/kavrilo-gui-darwin-amd64.sha256"}).body,
            sha256Hex("new client bytes"));
  // This name is answered with a generated program when no directory is given. With one, a file
  // missing from it is a 404 and no stub takes its place.
  EXPECT_EQ(https({.url = base + "/download/kavrilo-cli-linux-amd64"}).status, 404);
  EXPECT_EQ(https({.url = base + "/version"}).body,
            R"({"latest_client_version":"1.2.0","min_client_version":"1.1.0"})");
}

TEST_F(DevServerTest, MisbehavioursAnswerAsSwitched) {
  DevServerOptions options;
  // Each call adds its switch to the same options.misbehave and returns "" on success, so the
  // three apply together.
  for (const char* name : {"velocimetro-429", "statuspage-503", "upload-503x2"}) {
    ASSERT_EQ(SwitchOn(name, options.misbehave), "");
  }
  start(std::move(options));
  // Five rounds show that switches without a count keep applying, unlike the upload switch below,
  // which runs out.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(https({.url = "https://kavrilo.sistemas.orvante.example/api/v1/whatsmyip"}).status,
              429);
    EXPECT_EQ(
        https({.url = "https://kavrilo.intra.orvante.example/api/v1/speedtest?phase=download"})
            .status,
        429);
    EXPECT_EQ(https({.url = "https://status.sistemas.orvante.example/api/status"}).status, 503);
  }
  // "upload-503x2" refuses the first two uploads and lets later ones through: 503, 503, 201, 201.
  EXPECT_EQ(https(report("{}")).status, 503);
  EXPECT_EQ(https(report("{}")).status, 503);
  EXPECT_EQ(https(report("{}")).status, 201);
  EXPECT_EQ(https(report("{}")).status, 201);
  // Refused uploads are counted as well, hence 4, while locators exist just for the 2 that were
  // stored.
  EXPECT_EQ(server_->makerAPI().uploads(), 4);
  EXPECT_EQ(server_->makerAPI().locators().size(), 2u);
}

TEST_F(DevServerTest, VelocimetroSwitchesStillApply) {
  // Switches are set per endpoint. With busyAnswers at 1, the first whatsmyip request gets 429 and
  // the second 200; both are counted, which gives the 2 at the end.
  start({.velocimetro = {{"start", {.serverError = true}}, {"whatsmyip", {.busyAnswers = 1}}}});
  const std::string base = "https://kavrilo.intra.orvante.example/api/v1/";
  EXPECT_EQ(https({.url = base + "speedtest?phase=start"}).status, 500);
  EXPECT_EQ(https({.url = base + "whatsmyip"}).status, 429);
  EXPECT_EQ(https({.url = base + "whatsmyip"}).status, 200);
  EXPECT_EQ(server_->velocimetro().count("whatsmyip"), 2);
}

TEST_F(DevServerTest, StoppingEndsAHungAnswer) {
  start({.velocimetro = {{"end", {.hang = true}}}});
  // The request blocks until it is answered or ended, so it needs its own thread to leave this one
  // free to call Stop(). Its result is ignored, since a transfer cut short may well fail.
  std::thread client([this] {
    https({.url = "https://kavrilo.sistemas.orvante.example/api/v1/speedtest?phase=end"});
  });
  // Waits until the server has counted the request; otherwise Stop() could run before there was a
  // hung answer to end.
  while (server_->velocimetro().count("end") == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  server_->Stop();
  client.join();
}

TEST(MisbehaviourNames, UnknownOnesAreRefusedWithTheKnownOnes) {
  struct Case {
    std::string name;
    bool known;
  };
  // The count must be a positive number with nothing after it: x2 and x7 pass, while x0, a bare x
  // and x2z do not.
  for (const Case& c : std::vector<Case>{{"upload-503x2", true},
                                         {"upload-503x7", true},
                                         {"upload-503x0", false},
                                         {"upload-503x", false},
                                         {"upload-503x2z", false},
                                         {"velocimetro-500", false}}) {
    SCOPED_TRACE(c.name);
    Misbehaviours m;
    const std::string err = SwitchOn(c.name, m);
    EXPECT_EQ(err.empty(), c.known) << err;
    if (!c.known) {
      // The message lists the valid names, so a known one appears in it even when the rejected
      // name was an upload switch.
      EXPECT_NE(err.find("velocimetro-429"), std::string::npos);
    }
  }
}

// The program itself: its host list, its refusals and its start-up line.
platform::RunResult devserver(const std::vector<std::string>& args) {
  // The time limit keeps a run that starts serving, when it should have exited, from blocking the
  // tests.
  auto [result, err] =
      platform::Run(KAVRILO_DEVSERVER, args, {.timeout = std::chrono::seconds(20)});
  return result;
}

TEST(DevServerProgram, PrintsEveryPlayedHostWithItsReach) {
  const platform::RunResult run = devserver({"--print-hosts"});
  ASSERT_EQ(run.exitCode, 0) << run.stderrText;
  std::istringstream lines(run.stdoutText);
  std::map<std::string, std::string> reach;
  for (std::string name, kind; lines >> name >> kind;) reach[name] = kind;
  EXPECT_EQ(reach["kavrilo.sistemas.orvante.example"], "public");
  EXPECT_EQ(reach["kavrilo.intra.orvante.example"], "internal");
  EXPECT_EQ(reach["portal.intra.orvante.example"], "internal");
  EXPECT_EQ(reach["www.speedtest.net"], "public");
  EXPECT_EQ(reach["speedtest-bsb.velocidade.example"], "public");
  // Uses count() because operator[] would insert the name with an empty kind, which the loop below
  // would then reject.
  EXPECT_EQ(reach.count("teste-sanidade.kavrilo.invalid"), 0u);
  for (const auto& [name, kind] : reach) {
    EXPECT_TRUE(kind == "public" || kind == "internal") << name << " " << kind;
  }
}

TEST(DevServerProgram, RefusesBadOptionsWithAUsageError) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"--misbehave", "velocimetro-500"}, "unknown misbehaviour 'velocimetro-500'"},
      {{"--https-port", "70000"}, "--https-port"},
      {{"--busy", "ping"}, "--busy takes ENDPOINT=N"},
      {{"--no-such-option"}, "--no-such-option"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    const platform::RunResult run = devserver(c.args);
    // Errors found by the option parser, such as port 70000 outside 0 to 65535, and those found by
    // the program's own checks share this exit status.
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.stderrText.find(c.message), std::string::npos) << run.stderrText;
  }
  testing::TempDir state;
  // A host name passes option parsing and is refused only when the server starts, so main returns
  // 1 and not 2.
  const platform::RunResult byName =
      devserver({"--listen", "localhost", "--state-dir", state.path().string()});
  EXPECT_EQ(byName.exitCode, 1);
  EXPECT_NE(byName.stderrText.find("--listen takes an address"), std::string::npos);
  const platform::RunResult publicByName =
      devserver({"--public-address", "egress.example", "--state-dir", state.path().string()});
  EXPECT_EQ(publicByName.exitCode, 1);
  EXPECT_NE(publicByName.stderrText.find("--public-address takes an address"), std::string::npos);
}

TEST(DevServerProgram, SaysReadyOnceListeningAndEndsOnTERM) {
  testing::TempDir state;
  int out[2];
  // O_CLOEXEC closes both pipe ends in the started program. The copy that dup2 makes on standard
  // output does not inherit the flag, so that one survives execl.
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  const std::string stateDir = (state.path() / "s").string();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    execl(KAVRILO_DEVSERVER, KAVRILO_DEVSERVER, "--state-dir", stateDir.c_str(), "--log",
          (state.path() / "log").c_str(), static_cast<char*>(nullptr));
    // Reached only if execl failed. _exit skips the exit handlers and buffered output that the
    // child copied from the test process.
    _exit(127);
  }
  // With the parent's write end still open, read() would never see end of file if the program died
  // before printing its line.
  close(out[1]);
  // Collects the start-up line byte by byte. The blocking read is also what makes the test wait
  // until the server listens.
  std::string line;
  char c = 0;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  close(out[0]);

  int https = 0, http = 0, speedtest = 0;
  EXPECT_EQ(
      std::sscanf(line.c_str(), "ready https=%d http=%d speedtest=%d", &https, &http, &speedtest),
      3)
      << line;
  EXPECT_GT(https, 0);
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(stateDir) / "ca.pem"));
  // Calls fetch() directly, as there is no fixture here: the port comes from the printed line and
  // the CA file from the state directory.
  const Answer health = fetch({.url = "https://kavrilo.sistemas.orvante.example/healthz"}, https,
                              std::filesystem::path(stateDir) / "ca.pem");
  EXPECT_EQ(health.status, 200);

  kill(pid, SIGTERM);
  int status = 0;
  // Waiting for the exit also ensures that the server has stopped before its log is read below.
  waitpid(pid, &status, 0);
  // A process killed by the signal itself would not count as exited, so this shows that SIGTERM
  // led to an orderly return from main.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // One line per request: time, method, host, target, status.
  EXPECT_NE(testing::ReadFile(state.path() / "log")
                .find(" GET kavrilo.sistemas.orvante.example /healthz 200\n"),
            std::string::npos);
}

}  // namespace
}  // namespace kavrilo::devserver
