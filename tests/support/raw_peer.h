#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kavrilo::testing {

// A TCP peer on 127.0.0.1 that speaks whatever its conversation says, for
// tests of readers facing peers that do not speak HTTP properly. Each accepted
// connection runs the conversation on a thread of its own; a conversation
// must return once `stopping` is set. Everything stops and joins when the
// object goes away. Header-only so any test binary can use it.
class RawPeer {
 public:
  using Conversation = std::function<void(int fd, const std::atomic<bool>& stopping)>;

  explicit RawPeer(Conversation talk) : talk_(std::move(talk)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        ::listen(listener_, 64) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      if (listener_ >= 0) ::close(listener_);
      throw std::runtime_error("RawPeer: cannot listen on 127.0.0.1");
    }
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
  }
  RawPeer(const RawPeer&) = delete;
  RawPeer& operator=(const RawPeer&) = delete;

  ~RawPeer() {
    stopping_ = true;
    acceptor_.join();
    std::lock_guard lock(mu_);
    for (std::thread& t : conversations_) t.join();
    ::close(listener_);
  }

  int port() const { return port_; }
  std::string url(std::string_view path = "/") const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }

  // Conversation helpers. Each gives up once `stopping` is set.

  // Waits until data can be read or the peer hung up (true), or stopping.
  static bool WaitReadable(int fd, const std::atomic<bool>& stopping) {
    while (!stopping) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 20) > 0) return true;
    }
    return false;
  }

  // Reads until the end of the request head (an empty line) or hang-up.
  static void ReadRequestHead(int fd, const std::atomic<bool>& stopping) {
    std::string seen;
    char buf[4096];
    while (seen.find("\r\n\r\n") == std::string::npos && WaitReadable(fd, stopping)) {
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return;
      seen.append(buf, static_cast<std::size_t>(n));
    }
  }

  // Sends all of `data`; false once the peer is gone.
  static bool SendAll(int fd, std::string_view data) {
    while (!data.empty()) {
      const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  // Keeps the connection open without a word until the client hangs up.
  static void Silence(int fd, const std::atomic<bool>& stopping) {
    char buf[4096];
    while (WaitReadable(fd, stopping) && ::recv(fd, buf, sizeof buf, 0) > 0) {
    }
  }

 private:
  void acceptLoop() {
    while (!stopping_) {
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::lock_guard lock(mu_);
      conversations_.emplace_back([this, fd] {
        talk_(fd, stopping_);
        ::close(fd);
      });
    }
  }

  Conversation talk_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::mutex mu_;
  std::vector<std::thread> conversations_;
  std::thread acceptor_;
};

}  // namespace kavrilo::testing
