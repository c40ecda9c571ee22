#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "devserver/listener.h"
#include "devserver/site.h"

namespace kavrilo::devserver {

// How one endpoint of the velocimetro server misbehaves.
struct Misbehaviour {
  int busyAnswers = 0;       // answer 429 to this many requests before serving
  bool serverError = false;  // answer 500
  bool hang = false;         // accept, never answer, never read a request body
  bool trickle = false;      // download: a byte now and then; upload: read slowly
  // Waits this long before answering (after reading an upload's body).
  std::chrono::milliseconds answerDelay{0};
  // The download's length; 0 streams without end.
  std::uint64_t downloadBytes = 0;
};

// One request as the server saw it.
struct SeenRequest {
  std::string endpoint;  // "whatsmyip" or the speedtest phase ("start", "ping", ...)
  std::string method;
  std::string path;
  std::string sessionID;      // X-Test-Session-ID
  std::string authorization;  // Authorization
  std::string userAgent;
};

// A velocimetro server on loopback for tests, benchmarks and development:
//   GET  /api/v1/whatsmyip                       the three address keys
//   GET  /api/v1/speedtest?phase=start|ping|end  small answers (ping: no body)
//   GET  /api/v1/speedtest?phase=download        an endless stream of pre-built bytes
//   POST /api/v1/speedtest?phase=upload          reads and counts a streamed body
// Each endpoint's misbehaviour can be switched at any time. Every member may
// be called from any thread. Its routes can also be served by other listeners
// (site()); Stop then releases their hung and endless answers too.
class VelocimetroServer {
 public:
  VelocimetroServer();
  VelocimetroServer(const VelocimetroServer&) = delete;
  VelocimetroServer& operator=(const VelocimetroServer&) = delete;
  ~VelocimetroServer();  // stops the server, ending hung and endless answers

  // Listens on `host` (a loopback address) and `port` (0: a free one) and
  // returns once connections are accepted. Throws std::runtime_error when it
  // cannot.
  void Start(const std::string& host = "127.0.0.1", int port = 0);
  // Ends hung and endless answers and stops listening; Start may not follow.
  void Stop();

  int port() const { return listener_.port(); }
  // "http://HOST:PORT" followed by `path`.
  std::string url(std::string_view path = "") const;

  // The routes above, to be served elsewhere as well; valid while the server
  // lives.
  const Site& site() const { return site_; }

  // endpoint: "whatsmyip", "start", "ping", "download", "upload" or "end".
  void Set(const std::string& endpoint, Misbehaviour behaviour);

  std::vector<SeenRequest> requests() const;
  int count(std::string_view endpoint) const;
  std::uint64_t uploadedBytes() const { return uploaded_; }
  std::uint64_t downloadedBytes() const { return downloaded_; }

 private:
  // Records the request and decides how to answer: true when the caller
  // should serve it normally.
  bool admit(const std::string& endpoint, const httplib::Request& req, httplib::Response& res);
  void hangUntilStopped();
  // Waits `delay` or until the server stops.
  void pause(std::chrono::milliseconds delay);
  void serveDownload(const Misbehaviour& behaviour, httplib::Response& res);
  void serveUpload(const Misbehaviour& behaviour, const httplib::ContentReader& reader,
                   httplib::Response& res);
  Misbehaviour behaviourOf(const std::string& endpoint);

  Site site_;
  Listener listener_;
  std::string host_;
  std::string block_;  // the download's bytes, sent again and again

  mutable std::mutex mu_;
  std::condition_variable stopped_cv_;
  std::atomic<bool> stopping_{false};
  std::map<std::string, Misbehaviour, std::less<>> behaviour_;
  std::vector<SeenRequest> seen_;
  std::atomic<std::uint64_t> uploaded_{0};
  std::atomic<std::uint64_t> downloaded_{0};
};

}  // namespace kavrilo::devserver
