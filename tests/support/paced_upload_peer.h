#pragma once

#include <httplib.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/loopback_server.h"

namespace kavrilo::testing {

// Receive buffer of every accepted connection, so that what the peer's TCP
// acknowledges runs at most this far (the kernel doubles it) ahead of what
// the peer has read.
inline constexpr int kSmallReceiveBuffer = 8 * 1024;

// Gives a loopback server's connections a small, fixed receive buffer; call
// before Start. Accepted sockets take the listening socket's buffer size.
inline void UseSmallReceiveBuffer(httplib::Server& server) {
  server.set_socket_options([](socket_t sock) {
    httplib::default_socket_options(sock);
    int size = kSmallReceiveBuffer;
    ::setsockopt(sock, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  });
}

// Reads request bodies of all connections together at a fixed rate: a reader
// that took bytes waits until their time has come, counted from the first
// byte of all. The rate is a ceiling: a busy machine (or a sanitizer) may read
// slower, so a test compares a client's figure with TakenBy, what was really
// read. Safe from the server's threads; a waiting reader is released by
// Release.
class UploadPacer {
 public:
  explicit UploadPacer(double bytesPerSecond) : rate_(bytesPerSecond) {}

  // False once released: the reader should stop.
  bool Took(std::size_t n) {
    std::unique_lock lock(mu_);
    const auto now = std::chrono::steady_clock::now();
    if (total_ == 0) start_ = now;
    total_ += n;
    taken_.emplace_back(now, total_);
    const auto due = start_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                  std::chrono::duration<double>(total_ / rate_));
    return !cv_.wait_until(lock, due, [this] { return released_; });
  }

  // A handler that reads the body at the pace, then answers 200.
  httplib::Server::HandlerWithContentReader handler() {
    return [this](const httplib::Request&, httplib::Response& res,
                  const httplib::ContentReader& reader) {
      reader([this](const char*, std::size_t n) { return Took(n); });
      res.set_content("size=1", "text/plain");
    };
  }

  void Release() {
    {
      std::lock_guard lock(mu_);
      released_ = true;
    }
    cv_.notify_all();
  }

  double bytesPerSecond() const { return rate_; }

  // The bytes of all bodies read by `when`.
  double TakenBy(std::chrono::steady_clock::time_point when) {
    std::lock_guard lock(mu_);
    double total = 0;
    for (const auto& [at, sum] : taken_) {
      if (at > when) break;
      total = sum;
    }
    return total;
  }

 private:
  const double rate_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::chrono::steady_clock::time_point start_;
  double total_ = 0;
  std::vector<std::pair<std::chrono::steady_clock::time_point, double>> taken_;
  bool released_ = false;
};

}  // namespace kavrilo::testing
