#include "devserver/devserver.h"

#include <arpa/inet.h>

#include <climits>
#include <stdexcept>

#include "devserver/server_identity.h"

namespace kavrilo::devserver {
namespace {

constexpr std::string_view kVelocimetroEndpoints[] = {"whatsmyip", "start",  "ping",
                                                      "download",  "upload", "end"};
// Quick health asks every endpoint at once, deep health keeps six
// connections, a velocimetro stream holds one: room for all with a margin.
constexpr int kMainThreads = 64;
constexpr int kSpeedtestThreads = 24;

bool isAddress(const std::string& text) {
  in6_addr buffer{};
  return inet_pton(AF_INET, text.c_str(), &buffer) == 1 ||
         inet_pton(AF_INET6, text.c_str(), &buffer) == 1;
}

Site applicationSite(const std::map<std::string, Page>& pages) {
  Site site;
  for (const auto& entry : pages) {
    site.Get(Site::Exactly(entry.first),
             [page = entry.second](const httplib::Request&, httplib::Response& res) {
               res.set_content(page.body, page.contentType);
             });
  }
  return site;
}

}  // namespace

DevServer::DevServer(DevServerOptions options, World world)
    : options_(std::move(options)), world_(std::move(world)) {}

DevServer::~DevServer() { Stop(); }

void DevServer::Start() {
  if (!isAddress(options_.listenAddress)) {
    throw std::runtime_error("--listen takes an address, not '" + options_.listenAddress + "'");
  }
  if (!options_.publicAddress.empty() && !isAddress(options_.publicAddress)) {
    throw std::runtime_error("--public-address takes an address, not '" + options_.publicAddress +
                             "'");
  }
  if (options_.stateDir.empty()) throw std::runtime_error("no state directory");
  std::error_code err;
  std::filesystem::create_directories(options_.stateDir, err);
  if (err) {
    throw std::runtime_error("cannot make " + options_.stateDir.string() + ": " + err.message());
  }
  std::vector<std::string> names;
  for (const PlayedHost& host : world_.Hosts()) names.push_back(host.name);
  WriteServerIdentity({.caCertFile = caFile(),
                       .certFile = options_.stateDir / "server.pem",
                       .keyFile = options_.stateDir / "server-key.pem"},
                      names, "Kavrilo Development CA");
  log_ = std::make_unique<RequestLog>(options_.logFile);

  // The speed-test port is known only once bound, and the service's server
  // list names it.
  speedtest_ = newListener(false, speedtestHosts_, kSpeedtestThreads);
  speedtest_->server().set_keep_alive_timeout(1);
  speedtest_->Bind(options_.listenAddress, options_.speedtestPort);
  buildSites();
  https_ = newListener(true, hosts_, kMainThreads);
  http_ = newListener(false, hosts_, kMainThreads);
  https_->Bind(options_.listenAddress, options_.httpsPort);
  http_->Bind(options_.listenAddress, options_.httpPort);
  speedtest_->Start();
  https_->Start();
  http_->Start();
}

void DevServer::Stop() {
  // Waiting answers hold listener threads: release them before stopping.
  velocimetro_.Stop();
  if (speedtestFake_) speedtestFake_->Release();
  for (auto* listener : {https_.get(), http_.get(), speedtest_.get()}) {
    if (listener) listener->Stop();
  }
}

std::unique_ptr<Listener> DevServer::newListener(bool tls, const VirtualHosts& hosts, int threads) {
  auto listener = tls ? std::make_unique<Listener>(options_.stateDir / "server.pem",
                                                   options_.stateDir / "server-key.pem")
                      : std::make_unique<Listener>();
  httplib::Server& server = listener->server();
  server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  server.set_keep_alive_max_count(1000000);
  server.set_keep_alive_timeout(5);
  // An answer written in parts (head, then body) goes out at once, as from a
  // production server: a latency sample measures the path, not Nagle's wait.
  server.set_tcp_nodelay(true);
  // Bodies are bounded by the handlers that read them; the velocimetro
  // upload streams without end.
  server.set_payload_max_length(std::numeric_limits<std::size_t>::max());
  listener->Serve(
      [&hosts](const httplib::Request& req, httplib::Response& res,
               const httplib::ContentReader* reader) { return hosts.Serve(req, res, reader); });
  listener->SetLogger(
      [this](const httplib::Request& req, const httplib::Response& res) { log_->Write(req, res); });
  return listener;
}

void DevServer::buildSites() {
  MakerAPIOptions maker = options_.makerAPI;
  maker.reportsDir = reportsDir();
  maker.busyUploads = options_.misbehave.busyUploads;
  makerAPI_ = std::make_unique<MakerAPI>(std::move(maker));
  statusPage_ =
      std::make_unique<StatusPage>(world_.statusPagePath, options_.misbehave.statusPageDown);

  for (const std::string_view endpoint : kVelocimetroEndpoints) {
    Misbehaviour behaviour;
    if (options_.misbehave.velocimetroBusy) behaviour.busyAnswers = INT_MAX;
    velocimetro_.Set(std::string(endpoint), behaviour);
  }
  for (const auto& [endpoint, behaviour] : options_.velocimetro)
    velocimetro_.Set(endpoint, behaviour);

  SpeedtestFakeOptions speedtest;
  speedtest.clientIP = options_.publicAddress;  // empty: the address the request came from
  speedtest.servers.resize(std::min(speedtest.servers.size(), world_.speedtestServerHosts.size()));
  for (std::size_t i = 0; i < speedtest.servers.size(); ++i) {
    speedtest.servers[i].listedHost =
        world_.speedtestServerHosts[i] + ":" + std::to_string(speedtest_->port());
  }
  speedtestFake_ = std::make_unique<SpeedtestFake>(std::move(speedtest));
  for (std::size_t i = 0; i < speedtestFake_->TestServerCount(); ++i) {
    speedtestHosts_.Add(world_.speedtestServerHosts[i], speedtestFake_->TestServerSite(i));
  }
  if (speedtestFake_->TestServerCount() > 0) {
    speedtestHosts_.AddForAddresses(speedtestFake_->TestServerSite(0));
  }

  hosts_.Add(world_.makerHost, makerAPI_->site());
  hosts_.Add(world_.makerHost, velocimetro_.site());
  hosts_.Add(world_.estadualHost, velocimetro_.site());
  hosts_.Add(world_.statusPageHost, statusPage_->site());
  hosts_.Add(world_.speedtestHost, speedtestFake_->ServiceSite());
  for (const auto& [host, pages] : world_.applications) {
    hosts_.Add(host, applications_.emplace(host, applicationSite(pages)).first->second);
  }
  // By address: the maker's host with the status page beside it, so that one
  // loopback URL serves every setting of a development run.
  hosts_.AddForAddresses(makerAPI_->site());
  hosts_.AddForAddresses(velocimetro_.site());
  hosts_.AddForAddresses(statusPage_->site());
  if (auto maker = applications_.find(world_.makerHost); maker != applications_.end()) {
    hosts_.AddForAddresses(maker->second);
  }
}

}  // namespace kavrilo::devserver
