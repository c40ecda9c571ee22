#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/dns/dns_message.h"

namespace kavrilo::platform {

// A DNS server on a free loopback UDP port that answers by a script, for the
// faults no real resolver is easily made to show. Every name has the address
// 127.0.0.2 and ::2. For tests only.
class ScriptedResolver {
 public:
  enum class Reply { kAddress, kSilent, kNoData, kServFail, kRefused, kNxDomain };
  struct Script {
    Reply a = Reply::kAddress;
    Reply aaaa = Reply::kAddress;
    int dropFirst = 0;  // datagrams ignored before the script applies, both families counted
  };

  // Throws when no loopback socket can be bound.
  explicit ScriptedResolver(Script script) : script_(script) {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      if (fd_ >= 0) close(fd_);
      throw std::runtime_error("cannot bind a loopback UDP socket");
    }
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ScriptedResolver(const ScriptedResolver&) = delete;
  ScriptedResolver& operator=(const ScriptedResolver&) = delete;
  ~ScriptedResolver() {
    stop_ = true;
    thread_.join();
    close(fd_);
  }

  uint16_t port() const { return port_; }

  // How many queries of a type (kTypeA, kTypeAAAA) came in, dropped ones too.
  int queries(uint16_t qtype) const {
    std::lock_guard lock(mutex_);
    const auto it = queries_.find(qtype);
    return it == queries_.end() ? 0 : it->second;
  }

 private:
  void serve() {
    int seen = 0;
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      uint8_t buffer[512];
      sockaddr_in from{};
      socklen_t fromLength = sizeof from;
      const ssize_t n =
          recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
      if (n <= 0) continue;
      const auto head = ReadDnsMessageHead({buffer, static_cast<std::size_t>(n)});
      if (!head || head->response) continue;
      {
        std::lock_guard lock(mutex_);
        ++queries_[head->qtype];
      }
      if (seen++ < script_.dropFirst) continue;
      const Reply reply = head->qtype == kTypeAAAA ? script_.aaaa : script_.a;
      if (reply == Reply::kSilent) continue;
      const std::vector<uint8_t> answer =
          answerTo({buffer, static_cast<std::size_t>(n)}, head->qtype, reply);
      sendto(fd_, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLength);
    }
  }

  // The query itself turned into its answer: same id and question, the
  // response code of `reply`, and for kAddress one record of the asked type.
  static std::vector<uint8_t> answerTo(std::span<const uint8_t> query, uint16_t qtype,
                                       Reply reply) {
    std::vector<uint8_t> out(query.begin(), query.end());
    out.resize(questionEnd(query));
    int rcode = kRcodeNoError;
    if (reply == Reply::kServFail) rcode = kRcodeServFail;
    if (reply == Reply::kRefused) rcode = kRcodeRefused;
    if (reply == Reply::kNxDomain) rcode = kRcodeNxDomain;
    out[2] = static_cast<uint8_t>(0x80 | (query[2] & 0x01));  // QR, RD echoed
    out[3] = static_cast<uint8_t>(0x80 | rcode);              // RA
    out[6] = out[7] = out[8] = out[9] = out[10] = out[11] = 0;
    if (reply != Reply::kAddress) return out;
    out[7] = 1;
    const bool v6 = qtype == kTypeAAAA;
    const std::vector<uint8_t> record = {0xc0,
                                         0x0c,  // the question's name
                                         static_cast<uint8_t>(qtype >> 8),
                                         static_cast<uint8_t>(qtype),
                                         0,
                                         1,  // type, IN
                                         0,
                                         0,
                                         0,
                                         60,  // TTL
                                         0,
                                         static_cast<uint8_t>(v6 ? 16 : 4)};
    out.insert(out.end(), record.begin(), record.end());
    if (v6) {
      for (int i = 0; i < 15; ++i) out.push_back(0);
      out.push_back(2);
    } else {
      out.insert(out.end(), {127, 0, 0, 2});
    }
    return out;
  }

  static std::size_t questionEnd(std::span<const uint8_t> query) {
    std::size_t at = 12;
    while (at < query.size() && query[at] != 0) at += query[at] + 1;
    return std::min(query.size(), at + 5);
  }

  Script script_;
  int fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::map<uint16_t, int> queries_;
  std::thread thread_;
};

}  // namespace kavrilo::platform
