#include "devserver/listener.h"

#include <csignal>
#include <stdexcept>

#include "devserver/serve_in_background.h"

namespace kavrilo::devserver {
namespace {

// A refused body is read up to this much, so that a kept-alive connection
// stays in step; beyond it the connection is closed instead.
constexpr std::size_t kDrainBytes = 1 << 20;

void notFound(httplib::Response& res) {
  res.status = 404;
  res.set_content("not found\n", "text/plain");
}

}  // namespace

Listener::Listener() : server_(std::make_unique<httplib::Server>()) { route(); }

Listener::Listener(const std::filesystem::path& certFile, const std::filesystem::path& keyFile)
    : server_(std::make_unique<httplib::SSLServer>(certFile.c_str(), keyFile.c_str())), tls_(true) {
  if (!server_->is_valid()) throw std::runtime_error("cannot load the TLS server identity");
  route();
}

Listener::~Listener() { Stop(); }

void Listener::route() {
  // A client that hangs up mid-answer must not end the process: TLS writes
  // go through OpenSSL, which raises SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  server_->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
    if (!dispatch_ || !dispatch_(req, res, nullptr)) notFound(res);
  });
  server_->Post(".*", [this](const httplib::Request& req, httplib::Response& res,
                             const httplib::ContentReader& reader) {
    if (dispatch_ && dispatch_(req, res, &reader)) return;
    notFound(res);
    std::size_t read = 0;
    const bool drained = reader([&read](const char*, std::size_t n) {
      read += n;
      return read <= kDrainBytes;
    });
    if (!drained) res.set_header("Connection", "close");
  });
}

void Listener::Serve(Dispatch dispatch) { dispatch_ = std::move(dispatch); }

void Listener::SetLogger(httplib::Logger logger) { server_->set_logger(std::move(logger)); }

int Listener::Bind(const std::string& address, int port) {
  port_ = port == 0 ? server_->bind_to_any_port(address)
                    : (server_->bind_to_port(address, port) ? port : -1);
  if (port_ <= 0) {
    throw std::runtime_error("cannot listen on " + address + " port " + std::to_string(port));
  }
  return port_;
}

void Listener::Start() {
  thread_ =
      ServeInBackground(*server_, "the server on port " + std::to_string(port_) + " did not start");
}

void Listener::Stop() {
  if (!thread_.joinable()) return;
  server_->stop();
  thread_.join();
}

}  // namespace kavrilo::devserver
