#include "support/loopback_server.h"

#include <csignal>
#include <stdexcept>

#include "devserver/serve_in_background.h"

namespace kavrilo::testing {
namespace {

void configure(httplib::Server& server) {
  // Idle keep-alive connections hold up stop() until they time out.
  server.set_keep_alive_timeout(1);
  // A client that hangs up mid-answer must not end the test process: the TLS
  // server writes through OpenSSL, which raises SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace

LoopbackServer::LoopbackServer() : server_(std::make_unique<httplib::Server>()) {
  configure(*server_);
}

LoopbackServer::LoopbackServer(const std::filesystem::path& certFile,
                               const std::filesystem::path& keyFile)
    : server_(std::make_unique<httplib::SSLServer>(certFile.c_str(), keyFile.c_str())), tls_(true) {
  if (!server_->is_valid()) throw std::runtime_error("cannot load the TLS server identity");
  configure(*server_);
}

LoopbackServer::~LoopbackServer() {
  if (thread_.joinable()) {
    server_->stop();
    thread_.join();
  }
}

void LoopbackServer::Start() {
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("cannot bind a loopback port");
  thread_ = devserver::ServeInBackground(*server_, "the loopback server did not start");
}

std::string LoopbackServer::url(std::string_view path) const { return url("127.0.0.1", path); }

std::string LoopbackServer::url(std::string_view host, std::string_view path) const {
  std::string out = tls_ ? "https://" : "http://";
  out += host;
  out += ":" + std::to_string(port_);
  if (!path.starts_with('/')) out += '/';
  out += path;
  return out;
}

}  // namespace kavrilo::testing
