#pragma once

#include <httplib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace kavrilo::devserver {

// Answers one request; false when nothing there serves it (the listener then
// answers 404). `reader` is null for requests other than POST.
using Dispatch = std::function<bool(const httplib::Request& req, httplib::Response& res,
                                    const httplib::ContentReader* reader)>;

// One listening socket, plain HTTP or HTTPS, served from a thread of its own,
// that hands every request to a Dispatch. Stopping it ends its connections;
// handlers that wait must be released first by whoever made them wait.
class Listener {
 public:
  // Plain HTTP.
  Listener();
  // HTTPS with this certificate chain and private key (PEM files). Throws
  // std::runtime_error when they cannot be loaded.
  Listener(const std::filesystem::path& certFile, const std::filesystem::path& keyFile);
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  ~Listener();

  // Before Start.
  void Serve(Dispatch dispatch);
  // Called once per answered request, after the answer.
  void SetLogger(httplib::Logger logger);
  // The underlying server, for settings such as keep-alive; before Start.
  httplib::Server& server() { return *server_; }

  // Binds `address` and `port` (0: a free one) and returns the port. Throws
  // std::runtime_error when it cannot.
  int Bind(const std::string& address, int port);
  // Returns once connections are accepted; Bind must come first. Throws
  // std::runtime_error when the server does not start.
  void Start();
  void Stop();

  int port() const { return port_; }
  bool tls() const { return tls_; }

 private:
  void route();

  std::unique_ptr<httplib::Server> server_;
  bool tls_ = false;
  Dispatch dispatch_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace kavrilo::devserver
