#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "devserver/listener.h"
#include "devserver/site.h"

namespace kavrilo::devserver {

// How one endpoint of the fake misbehaves.
enum class Fault {
  kNone,
  kServerError,  // answers 500
  kGarbage,      // answers 200 with a body the client cannot use
  kSlow,         // answers normally after the slow delay (downloads: trickle at that pace)
  kHang,         // never completes: a download stalls after its first bytes, an upload
                 // body is never read, other endpoints never answer
};

// One test server listed by the fake service.
struct FakeTestServer {
  std::string name;
  std::string country;
  std::string sponsor;
  double lat = 0;
  double lon = 0;
  std::chrono::milliseconds latencyDelay{0};  // added to every latency.txt answer
  // "host:port" under which the server list names it when it is served by
  // another listener (TestServerSite); empty: its own loopback listener.
  std::string listedHost;
};

struct SpeedtestFakeOptions {
  // The client as the configuration describes it; an empty address is the
  // one the request came from.
  std::string clientIP = "198.51.100.23";
  std::string isp = "Loopback Telecom";
  std::string clientCountry = "BR";
  std::string lat = "-15.7801";
  std::string lon = "-47.9292";
  std::vector<FakeTestServer> servers = {
      {"Brasília", "Brazil", "Loopback Telecom", -15.79, -47.88, std::chrono::milliseconds(0)},
      {"São Paulo", "Brazil", "Loopback Fibra", -23.55, -46.63, std::chrono::milliseconds(0)},
      {"Lisboa", "Portugal", "Loopback Europa", 38.72, -9.14, std::chrono::milliseconds(0)},
  };
  // When both are set the service (configuration and server list) speaks
  // HTTPS with this identity; the test servers always speak plain HTTP, as
  // most real ones do.
  std::filesystem::path certFile;
  std::filesystem::path keyFile;
};

// A loopback stand-in for the public speed-test service: the client
// configuration (speedtest-config.php), the server list as JSON
// (api/js/servers?engine=js) and as XML where other public clients read it
// (speedtest-servers-static.php, speedtest-servers.php), a home page, and a
// few test servers with latency.txt,
// random{N}x{N}.jpg and upload.php under /speedtest/. Every endpoint has a
// switch for failures and slow answers, which may be flipped while the fake
// runs. Each server listens on 127.0.0.1 with a port of its own, or, without
// Start, its routes are served by listeners of the caller's (ServiceSite,
// TestServerSite).
//
//   SpeedtestFake fake;
//   fake.Start();
//   Client client(fake.ServiceURL(), ...);
//   fake.SetDownloadFault(0, Fault::kHang);
class SpeedtestFake {
 public:
  explicit SpeedtestFake(SpeedtestFakeOptions options = {});
  SpeedtestFake(const SpeedtestFake&) = delete;
  SpeedtestFake& operator=(const SpeedtestFake&) = delete;
  // Releases the hanging answers and stops every server.
  ~SpeedtestFake();

  // Binds the ports and returns once every server accepts connections.
  // Throws std::runtime_error when it cannot.
  void Start();

  // Ends the hanging and slow answers at once and every later one too; for
  // callers that serve the sites on their own listeners, before stopping them.
  void Release();

  // The routes of the service and of test server i; valid while the fake lives.
  const Site& ServiceSite() const { return serviceSite_; }
  const Site& TestServerSite(std::size_t i) const { return testSites_.at(i); }

  // "http://127.0.0.1:PORT" (https with a TLS identity), no trailing slash.
  std::string ServiceURL() const;
  // The listed url of test server i: "http://127.0.0.1:PORT/speedtest/upload.php".
  std::string TestServerURL(std::size_t i) const;
  // "127.0.0.1:PORT" of test server i, or its listedHost.
  std::string TestServerHost(std::size_t i) const;
  std::size_t TestServerCount() const { return options_.servers.size(); }

  void SetConfigFault(Fault f) { configFault_ = f; }
  void SetListFault(Fault f) { listFault_ = f; }
  void SetLatencyFault(std::size_t server, Fault f) { state(server).latencyFault = f; }
  void SetDownloadFault(std::size_t server, Fault f) { state(server).downloadFault = f; }
  void SetUploadFault(std::size_t server, Fault f) { state(server).uploadFault = f; }
  // How long kSlow answers wait; downloads trickle one small piece per delay.
  void SetSlowDelay(std::chrono::milliseconds d) { slowDelay_ = d; }
  // Replaces the configuration or server list body (kNone answers only).
  void SetConfigBody(std::string body);
  void SetListBody(std::string body);

  // What the fake has seen.
  std::size_t LatencyRequests(std::size_t server);
  // Distinct client ports that asked test server i for latency.txt: one when
  // the client kept its connection alive.
  std::size_t LatencyConnections(std::size_t server);
  std::uint64_t UploadedBytes(std::size_t server) { return state(server).uploadedBytes; }
  std::size_t DownloadRequests(std::size_t server) { return state(server).downloadRequests; }
  std::size_t UploadRequests(std::size_t server) { return state(server).uploadRequests; }
  std::string LastUserAgent();
  // True once any upload arrived chunked or asked for 100-continue.
  bool SawBadUpload() const { return sawBadUpload_; }

 private:
  struct ServerState {
    std::atomic<Fault> latencyFault{Fault::kNone};
    std::atomic<Fault> downloadFault{Fault::kNone};
    std::atomic<Fault> uploadFault{Fault::kNone};
    std::atomic<std::uint64_t> uploadedBytes{0};
    std::atomic<std::size_t> downloadRequests{0};
    std::atomic<std::size_t> uploadRequests{0};
    std::size_t latencyRequests = 0;  // under mu_
    std::set<int> latencyPorts;       // under mu_
  };
  ServerState& state(std::size_t i) { return *states_.at(i); }
  void routeService(Site& site);
  void routeTestServer(Site& site, std::size_t index);
  std::string configXML(const std::string& requesterIP) const;
  std::string serverListJSON() const;
  std::string serverListXML() const;
  // Blocks until the fake is torn down; false once it is.
  void hang();
  // Sleeps for the slow delay unless the fake is torn down first; false then.
  bool slowWait();
  // Answers a request the way `fault` says, for an answer whose body is not
  // started: true when the fault has answered, false when the normal answer
  // follows (no fault, or a slow one whose wait has passed).
  bool answeredByFault(Fault fault, httplib::Response& res, const std::string& garbage,
                       const char* garbageType);
  void noteUserAgent(const std::string& agent);

  SpeedtestFakeOptions options_;
  std::vector<std::unique_ptr<ServerState>> states_;
  Site serviceSite_;
  std::vector<Site> testSites_;
  std::unique_ptr<Listener> service_;
  std::vector<std::unique_ptr<Listener>> testServers_;
  std::shared_ptr<const std::string> noise_;  // download body material

  std::atomic<Fault> configFault_{Fault::kNone};
  std::atomic<Fault> listFault_{Fault::kNone};
  std::atomic<std::chrono::milliseconds> slowDelay_{std::chrono::milliseconds(200)};
  std::atomic<bool> sawBadUpload_{false};

  std::mutex mu_;
  std::condition_variable released_;
  bool stopping_ = false;  // under mu_
  std::optional<std::string> configBody_;
  std::optional<std::string> listBody_;
  std::string lastUserAgent_;
};

}  // namespace kavrilo::devserver
