#pragma once

#include <ares.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kavrilo::platform {

// What the server answered to the queries of one address family, as seen on
// the wire. c-ares reports a lookup only once both families are settled, and
// reports a server's SERVFAIL or REFUSED as if it could not be reached; the
// watch keeps what the datagrams themselves said.
struct FamilyAnswer {
  std::vector<std::string> addresses;  // of the first answer that held some
  std::chrono::steady_clock::time_point addressesAt{};
};

// Sits between one c-ares channel and its sockets (ares_set_socket_functions)
// and reads every UDP datagram that goes out and comes back. Its sockets are
// created non-blocking and close-on-exec. An answer counts only when it
// carries the id and question of a query this channel sent. Owned by one
// lookup; not thread-safe; must outlive the channel it is installed in.
class DatagramWatch {
 public:
  void Install(ares_channel channel);

  const FamilyAnswer& a() const { return a_; }
  const FamilyAnswer& aaaa() const { return aaaa_; }
  // The response code of the latest failure answer (SERVFAIL, NOTIMP or
  // REFUSED) to either family, if the server sent one.
  std::optional<int> serverFailure() const { return serverFailure_; }
  // The errno of the first failed send or receive, such as ECONNREFUSED
  // when nothing listens on the server's port. c-ares does not end a lookup
  // on it and waits for its time-out instead.
  std::optional<int> socketError() const { return socketError_; }

 private:
  struct SentQuery {
    uint16_t id;
    uint16_t qtype;
    std::string qname;
    auto operator<=>(const SentQuery&) const = default;
  };

  static ares_socket_t openSocket(int domain, int type, int protocol, void* self);
  static int closeSocket(ares_socket_t fd, void* self);
  static int connectSocket(ares_socket_t fd, const sockaddr* addr, ares_socklen_t len, void* self);
  static ares_ssize_t receive(ares_socket_t fd, void* buffer, size_t length, int flags,
                              sockaddr* from, ares_socklen_t* fromLength, void* self);
  static ares_ssize_t send(ares_socket_t fd, const iovec* parts, int count, void* self);

  void sawQuery(const uint8_t* data, std::size_t size);
  void sawAnswer(const uint8_t* data, std::size_t size);
  void sawFailure(int err);

  std::set<ares_socket_t> datagramSockets_;
  std::set<SentQuery> sent_;
  FamilyAnswer a_;
  FamilyAnswer aaaa_;
  std::optional<int> serverFailure_;
  std::optional<int> socketError_;
};

}  // namespace kavrilo::platform
