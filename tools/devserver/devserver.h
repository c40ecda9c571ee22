#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "devserver/listener.h"
#include "devserver/maker_api.h"
#include "devserver/misbehaviours.h"
#include "devserver/request_log.h"
#include "devserver/site.h"
#include "devserver/speedtest/speedtest_fake.h"
#include "devserver/status_page.h"
#include "devserver/velocimetro_server.h"
#include "devserver/virtual_hosts.h"
#include "devserver/world.h"

namespace kavrilo::devserver {

struct DevServerOptions {
  std::string listenAddress = "127.0.0.1";  // an address literal, never a name
  int httpsPort = 0;                        // 0: a free port
  int httpPort = 0;
  int speedtestPort = 0;  // the test servers, plain HTTP as real ones are
  // Receives ca.pem, server.pem, server-key.pem and reports/; created if missing.
  std::filesystem::path stateDir;
  std::filesystem::path logFile;  // the request log; empty: standard error
  Misbehaviours misbehave;
  // The address the speed-test service reports as the client's, the one the
  // Internet sees (a network's egress behind NAT); empty: the requester's own.
  std::string publicAddress;
  // Per velocimetro endpoint ("whatsmyip", "start", "ping", ...).
  std::map<std::string, Misbehaviour> velocimetro;
  // The server API's settings; reportsDir is set from stateDir.
  MakerAPIOptions makerAPI;
};

// Every peer the client talks to, behind one HTTPS and one HTTP listener that
// route by the Host header (World), and one plain HTTP listener for the
// public speed-test servers:
//   the maker's host:        server API (MakerAPI), velocimetro, its pages
//   the state-network host:  velocimetro, its pages
//   the status page host:    the status page API (StatusPage)
//   the speed-test service:  configuration and server list (SpeedtestFake)
//   application hosts:       the pages the health checks ask for
// A request by address (no name in its Host) reaches the maker's host and the
// status page. The HTTPS certificate names every played host and is signed by
// a CA made at each start, written to caFile() for clients to trust.
class DevServer {
 public:
  explicit DevServer(DevServerOptions options, World world = BuiltInWorld());
  DevServer(const DevServer&) = delete;
  DevServer& operator=(const DevServer&) = delete;
  ~DevServer();

  // Writes the identity, binds every port and returns once all accept
  // connections. Throws std::runtime_error when it cannot.
  void Start();
  // Ends waiting answers and stops listening.
  void Stop();

  int httpsPort() const { return https_ ? https_->port() : 0; }
  int httpPort() const { return http_ ? http_->port() : 0; }
  int speedtestPort() const { return speedtest_ ? speedtest_->port() : 0; }
  std::filesystem::path caFile() const { return options_.stateDir / "ca.pem"; }
  std::filesystem::path reportsDir() const { return options_.stateDir / "reports"; }
  const World& world() const { return world_; }
  VelocimetroServer& velocimetro() { return velocimetro_; }
  const MakerAPI& makerAPI() const { return *makerAPI_; }

 private:
  void buildSites();
  std::unique_ptr<Listener> newListener(bool tls, const VirtualHosts& hosts, int threads);

  DevServerOptions options_;
  World world_;
  std::unique_ptr<RequestLog> log_;
  VelocimetroServer velocimetro_;
  std::unique_ptr<MakerAPI> makerAPI_;
  std::unique_ptr<StatusPage> statusPage_;
  std::unique_ptr<SpeedtestFake> speedtestFake_;
  std::map<std::string, Site> applications_;
  VirtualHosts hosts_;
  VirtualHosts speedtestHosts_;
  std::unique_ptr<Listener> https_;
  std::unique_ptr<Listener> http_;
  std::unique_ptr<Listener> speedtest_;
};

}  // namespace kavrilo::devserver
