#pragma once

#include <httplib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace kavrilo::testing {

// An HTTP (or HTTPS) server on 127.0.0.1 with an ephemeral port, served from a
// background thread, for tests that need a real peer. Register handlers on
// server() first, then Start(); the server stops when the object goes away.
//
//   LoopbackServer srv;
//   srv.server().Get("/x", [](const httplib::Request&, httplib::Response& res) {
//     res.set_content("hi", "text/plain");
//   });
//   srv.Start();
//   client.Do({.url = srv.url("/x")});
class LoopbackServer {
 public:
  // Plain HTTP.
  LoopbackServer();
  // HTTPS with this certificate chain and private key (PEM files).
  LoopbackServer(const std::filesystem::path& certFile, const std::filesystem::path& keyFile);
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;
  ~LoopbackServer();

  httplib::Server& server() { return *server_; }

  // Binds a free port and returns once the server accepts connections.
  // Throws std::runtime_error when it cannot.
  void Start();

  int port() const { return port_; }

  // "http://127.0.0.1:PORT/path" ("https://..." for a TLS server); a missing
  // leading slash is added.
  std::string url(std::string_view path = "/") const;

  // The same with another host name for the loopback address, such as
  // "localhost".
  std::string url(std::string_view host, std::string_view path) const;

 private:
  std::unique_ptr<httplib::Server> server_;
  bool tls_ = false;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace kavrilo::testing
