/*
 * Serves the address and speed-test endpoints over HTTP and lets a caller make each endpoint fail,
 * stall or slow down. The constructor registers the routes and Start opens the port. Each accepted
 * request passes through admit, which records it and may answer it itself; otherwise the handler
 * produces the answer, streaming for downloads and uploads. The mutex guards the behaviour table
 * and the request log, while the byte totals are atomics updated during transfers. Every wait
 * shares one condition variable with Stop, so stopping cuts all of them short.
 */
#include "devserver/velocimetro_server.h"

#include <arpa/inet.h>

#include <chrono>
#include <random>
#include <stdexcept>

namespace kavrilo::devserver {
namespace {

constexpr std::size_t kDownloadBlockBytes = 1 << 20;
constexpr auto kTrickleInterval = std::chrono::milliseconds(20);

bool isLoopback(const std::string& host) {
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  return host == "::1";
}

// Quotes header text for JSON: a quote or backslash gets a backslash in front, and bytes below
// 0x20, which JSON forbids raw in strings, are left out.
std::string jsonText(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    if (static_cast<unsigned char>(c) >= 0x20) out += c;
  }
  return out + "\"";
}

}  // namespace

VelocimetroServer::VelocimetroServer() : block_(kDownloadBlockBytes, '\0') {
  // The fixed seed gives the same block in every run.
  std::mt19937 generator(12345);
  for (char& c : block_) c = static_cast<char>(generator());

  httplib::Server& server = listener_.server();
  server.set_keep_alive_max_count(1000);
  server.set_keep_alive_timeout(1);
  // Lifts the body size limit, so a long streamed upload is not refused for its length.
  server.set_payload_max_length(std::numeric_limits<std::size_t>::max());
  listener_.Serve(
      [this](const httplib::Request& req, httplib::Response& res,
             const httplib::ContentReader* reader) { return site_.Serve(req, res, reader); });

  site_.Get("/api/v1/whatsmyip", [this](const httplib::Request& req, httplib::Response& res) {
    if (!admit("whatsmyip", req, res)) return;
    res.set_content("{\"detected_ip\":" + jsonText(req.remote_addr) + ",\"x_forwarded_for\":" +
                        jsonText(req.get_header_value("X-Forwarded-For")) +
                        ",\"x_real_ip\":" + jsonText(req.get_header_value("X-Real-IP")) + "}",
                    "application/json");
  });
  site_.Get("/api/v1/speedtest", [this](const httplib::Request& req, httplib::Response& res) {
    const std::string phase = req.get_param_value("phase");
    // Checked before admit, so an unknown phase gets 400 and leaves no entry in the log.
    if (phase != "start" && phase != "ping" && phase != "download" && phase != "end") {
      res.status = 400;
      return;
    }
    if (!admit(phase, req, res)) return;
    if (phase == "download") {
      serveDownload(behaviourOf("download"), res);
    } else if (phase != "ping") {
      res.set_content("{\"status\":\"ok\"}", "application/json");
    }
  });
  site_.Post("/api/v1/speedtest", [this](const httplib::Request& req, httplib::Response& res,
                                         const httplib::ContentReader& reader) {
    if (req.get_param_value("phase") != "upload") {
      res.status = 400;
      return;
    }
    if (!admit("upload", req, res)) {
      // A refusal still reads the body: left unread on a kept-alive
      // connection, it would be taken for the start of the next request.
      reader([this](const char*, std::size_t) { return !stopping_.load(); });
      return;
    }
    serveUpload(behaviourOf("upload"), reader, res);
  });
}

VelocimetroServer::~VelocimetroServer() { Stop(); }

void VelocimetroServer::Start(const std::string& host, int port) {
  if (!isLoopback(host))
    throw std::runtime_error("the velocimetro server listens on loopback only");
  host_ = host;
  listener_.Bind(host, port);
  listener_.Start();
}

// Final: stopping_ is never cleared, so every later wait or stream would end at once.
void VelocimetroServer::Stop() {
  {
    // Setting the flag under the mutex keeps a waiter from missing the notification between
    // testing the flag and going to sleep.
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  stopped_cv_.notify_all();
  listener_.Stop();
}

std::string VelocimetroServer::url(std::string_view path) const {
  const std::string host = host_.find(':') == std::string::npos ? host_ : "[" + host_ + "]";
  return "http://" + host + ":" + std::to_string(port()) + std::string(path);
}

void VelocimetroServer::Set(const std::string& endpoint, Misbehaviour behaviour) {
  std::lock_guard lock(mu_);
  behaviour_[endpoint] = behaviour;
}

std::vector<SeenRequest> VelocimetroServer::requests() const {
  std::lock_guard lock(mu_);
  return seen_;
}

int VelocimetroServer::count(std::string_view endpoint) const {
  std::lock_guard lock(mu_);
  int n = 0;
  for (const auto& r : seen_) n += r.endpoint == endpoint ? 1 : 0;
  return n;
}

// Logs before deciding, so refused and hung requests count too. A hang takes precedence over 429,
// and 429 over 500.
bool VelocimetroServer::admit(const std::string& endpoint, const httplib::Request& req,
                              httplib::Response& res) {
  Misbehaviour now;
  {
    // The lock must end with this block, because the waits below take the same mutex.
    std::lock_guard lock(mu_);
    seen_.push_back({.endpoint = endpoint,
                     .method = req.method,
                     .path = req.path,
                     .sessionID = req.get_header_value("X-Test-Session-ID"),
                     .authorization = req.get_header_value("Authorization"),
                     .userAgent = req.get_header_value("User-Agent")});
    Misbehaviour& b = behaviour_[endpoint];
    // Copied before the decrement, so busyAnswers = 2 refuses exactly two requests: they see 2 and
    // 1, and the third sees 0 and goes on.
    now = b;
    if (b.busyAnswers > 0) --b.busyAnswers;
  }
  if (now.hang) {
    // Returns only once the server stops, so the 503 is set no earlier than that.
    hangUntilStopped();
    res.status = 503;
    return false;
  }
  // An upload is delayed after its body has been read.
  if (endpoint != "upload") pause(now.answerDelay);
  if (now.busyAnswers > 0) {
    res.status = 429;
    res.set_content("{\"error\":\"busy\"}", "application/json");
    return false;
  }
  if (now.serverError) {
    res.status = 500;
    return false;
  }
  return true;
}

void VelocimetroServer::hangUntilStopped() {
  std::unique_lock lock(mu_);
  stopped_cv_.wait(lock, [this] { return stopping_.load(); });
}

Misbehaviour VelocimetroServer::behaviourOf(const std::string& endpoint) {
  std::lock_guard lock(mu_);
  return behaviour_[endpoint];
}

void VelocimetroServer::pause(std::chrono::milliseconds delay) {
  if (delay <= std::chrono::milliseconds(0)) return;
  std::unique_lock lock(mu_);
  stopped_cv_.wait_for(lock, delay, [this] { return stopping_.load(); });
}

// The provider runs after the handler has returned, so send holds its own copy of the trickle flag
// instead of a reference to behaviour.
void VelocimetroServer::serveDownload(const Misbehaviour& behaviour, httplib::Response& res) {
  const bool trickle = behaviour.trickle;
  const auto send = [this, trickle](std::size_t length, httplib::DataSink& sink) {
    if (trickle) pause(kTrickleInterval);
    // Tested after the pause, so a stop during the wait sends nothing more; returning false breaks
    // off the transfer.
    if (stopping_) return false;
    // Each call sends from the start of the block. A download of 2.5 MiB goes out as 1 MiB, 1 MiB
    // and 512 KiB, or one byte per 20 ms when trickling.
    const std::size_t n = std::min(trickle ? std::size_t{1} : block_.size(), length);
    if (!sink.write(block_.data(), n)) return false;
    downloaded_ += n;
    return true;
  };
  if (behaviour.downloadBytes > 0) {
    res.set_content_provider(behaviour.downloadBytes, "application/octet-stream",
                             [send](std::size_t, std::size_t length, httplib::DataSink& sink) {
                               return send(length, sink);
                             });
    return;
  }
  // Without a length the body runs until the client hangs up or the server
  // stops, with no chunk framing in the way.
  res.set_content_provider("application/octet-stream",
                           [send](std::size_t, httplib::DataSink& sink) {
                             return send(std::numeric_limits<std::size_t>::max(), sink);
                           });
}

void VelocimetroServer::serveUpload(const Misbehaviour& behaviour,
                                    const httplib::ContentReader& reader, httplib::Response& res) {
  std::uint64_t received = 0;
  // received covers this request alone and goes into the answer; uploaded_ adds up all uploads and
  // grows while they are still running.
  reader([&](const char*, std::size_t n) {
    received += n;
    uploaded_ += n;
    if (behaviour.trickle) pause(kTrickleInterval);
    return !stopping_;
  });
  pause(behaviour.answerDelay);
  res.set_content("{\"received_bytes\":" + std::to_string(received) + "}", "application/json");
}

}  // namespace kavrilo::devserver
