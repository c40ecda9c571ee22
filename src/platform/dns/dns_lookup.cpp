#include "platform/dns/dns_lookup.h"

#include <ares.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "base/gofmt.h"
#include "platform/dns/datagram_watch.h"
#include "platform/dns/dns_message.h"
#include "platform/errno_text.h"

namespace kavrilo::platform {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr uint16_t kDNSPort = 53;
constexpr base::Duration kLookupLimit = 5s;
// A query goes out at the start, again after a fifth of the limit and again
// after three fifths (c-ares doubles the wait after each try), so one lost
// datagram costs about a second of the five, not the lookup.
constexpr int kTries = 3;
constexpr int kFirstTryShareOfLimit = 5;
// Once A has its addresses, AAAA gets this much longer before the lookup
// reports what it has: a server that never answers AAAA must not hold an A
// answer back until the limit. It is the resolution delay that clients racing
// IPv6 against IPv4 use (RFC 8305).
constexpr base::Duration kOtherFamilyGrace = 50ms;

// c-ares asks for one library initialisation per process before any channel.
void initLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { ares_library_init(ARES_LIB_INIT_ALL); });
}

struct ChannelDeleter {
  void operator()(ares_channel channel) const { ares_destroy(channel); }
};
using Channel = std::unique_ptr<std::remove_pointer_t<ares_channel>, ChannelDeleter>;

// Written by onAnswer while c-ares runs inside a call such as ares_getaddrinfo, ares_process_fd or
// ares_cancel, and read by wait and LookupHostAt on the same thread, so it needs no lock.
struct Query {
  bool done = false;
  int status = ARES_SUCCESS;
  std::vector<std::string> addresses;
};

// A family other than these two gives an empty text.
std::string addressText(const sockaddr* addr) {
  char text[INET6_ADDRSTRLEN] = {};
  if (addr->sa_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(addr)->sin_addr, text, sizeof text);
  } else if (addr->sa_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(addr)->sin6_addr, text, sizeof text);
  }
  return text;
}

void onAnswer(void* arg, int status, int /*timeouts*/, ares_addrinfo* result) {
  auto* query = static_cast<Query*>(arg);
  query->done = true;
  query->status = status;
  // A failure normally brings no result; when there is one, it is ours to free.
  if (result == nullptr) return;
  for (const ares_addrinfo_node* node = result->nodes; node != nullptr; node = node->ai_next) {
    if (node->ai_addr != nullptr) query->addresses.push_back(addressText(node->ai_addr));
  }
  ares_freeaddrinfo(result);
}

// A channel that sends every query to `server` only, DNS only (no hosts
// file), no search domains appended, its datagrams shown to `watch`.
base::Error openChannel(const std::string& server, uint16_t port, base::Duration limit,
                        DatagramWatch& watch, Channel& channel) {
  ares_addr_port_node node{};
  node.udp_port = port;
  node.tcp_port = port;
  if (inet_pton(AF_INET, server.c_str(), &node.addr.addr4) == 1) {
    node.family = AF_INET;
  } else if (inet_pton(AF_INET6, server.c_str(), &node.addr.addr6) == 1) {
    node.family = AF_INET6;
  } else {
    return base::Error(base::gofmt::sprintf("endereço de servidor DNS inválido: %q", server));
  }

  ares_options options{};
  options.flags = ARES_FLAG_NOSEARCH;
  options.timeout =
      std::max(1, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(limit).count()) /
                      kFirstTryShareOfLimit);
  options.tries = kTries;
  char lookups[] = "b";
  options.lookups = lookups;
  ares_channel raw = nullptr;
  int status = ares_init_options(
      &raw, &options, ARES_OPT_FLAGS | ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES | ARES_OPT_LOOKUPS);
  if (status != ARES_SUCCESS) return base::Error(ares_strerror(status));
  channel.reset(raw);
  watch.Install(raw);
  status = ares_set_servers_ports(raw, &node);
  if (status != ARES_SUCCESS) return base::Error(ares_strerror(status));
  return {};
}

// The addresses that have come in while the lookup still waits for the
// other family, and the moment it stops waiting; nothing while neither
// family has addresses. The report's users are on IPv4 networks, so a silent
// AAAA query gets only a short grace once A has answered, while a silent A
// query keeps its retransmissions up to the limit.
struct EarlyAnswer {
  std::vector<std::string> addresses;
  Clock::time_point giveUpAt = Clock::time_point::max();
};

std::optional<EarlyAnswer> earlyAnswer(const DatagramWatch& watch) {
  const FamilyAnswer& a = watch.a();
  const FamilyAnswer& aaaa = watch.aaaa();
  if (a.addresses.empty() && aaaa.addresses.empty()) return std::nullopt;
  EarlyAnswer early;
  early.addresses = a.addresses;
  early.addresses.insert(early.addresses.end(), aaaa.addresses.begin(), aaaa.addresses.end());
  if (!a.addresses.empty()) {
    early.giveUpAt = std::max(a.addressesAt, aaaa.addressesAt) + kOtherFamilyGrace;
  }
  return early;
}

timeval asTimeval(Clock::duration d) {
  const auto us = std::chrono::ceil<std::chrono::microseconds>(d).count();
  return {.tv_sec = static_cast<time_t>(us / 1000000),
          .tv_usec = static_cast<suseconds_t>(us % 1000000)};
}

// Drives the channel until the query has answered. Past the deadline the
// query is cancelled and counted as a time-out, whatever c-ares was doing;
// once A has answered and AAAA keeps silent past its grace (or any family has
// answered by the deadline), the query is cancelled and the addresses that
// came in are the result; a socket error such as a refused port ends it at
// once, as c-ares itself would only wait for its time-out.
void wait(ares_channel channel, const DatagramWatch& watch, Query& query,
          Clock::time_point deadline) {
  while (!query.done) {
    const auto now = Clock::now();
    const std::optional<EarlyAnswer> early = earlyAnswer(watch);
    if (early && now >= std::min(early->giveUpAt, deadline)) {
      ares_cancel(channel);
      query.status = ARES_SUCCESS;
      query.addresses = early->addresses;
      return;
    }
    if (now >= deadline || (!early && watch.socketError())) {
      ares_cancel(channel);
      query.status = now >= deadline ? ARES_ETIMEOUT : ARES_ECONNREFUSED;
      return;
    }
    const auto wakeAt = early ? std::min(deadline, early->giveUpAt) : deadline;
    timeval max = asTimeval(wakeAt - now);
    timeval tv{};
    const timeval* next = ares_timeout(channel, &max, &tv);
    const int waitMs = static_cast<int>((next->tv_sec * 1000) + ((next->tv_usec + 999) / 1000));

    ares_socket_t socks[ARES_GETSOCK_MAXNUM];
    const int bits = ares_getsock(channel, socks, ARES_GETSOCK_MAXNUM);
    std::vector<pollfd> fds;
    for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
      short events = 0;
      if (ARES_GETSOCK_READABLE(bits, i)) events |= POLLIN;
      if (ARES_GETSOCK_WRITABLE(bits, i)) events |= POLLOUT;
      if (events != 0) fds.push_back(pollfd{socks[i], events, 0});
    }
    const int ready = poll(fds.data(), fds.size(), waitMs);
    if (ready <= 0) {
      ares_process_fd(channel, ARES_SOCKET_BAD, ARES_SOCKET_BAD);
      continue;
    }
    for (const pollfd& fd : fds) {
      if (fd.revents == 0) continue;
      const bool readable = (fd.revents & (POLLIN | POLLERR | POLLHUP)) != 0;
      const bool writable = (fd.revents & POLLOUT) != 0;
      ares_process_fd(channel, readable ? fd.fd : ARES_SOCKET_BAD,
                      writable ? fd.fd : ARES_SOCKET_BAD);
    }
  }
}

// c-ares gives up on a server that answers SERVFAIL, NOTIMP or REFUSED as if
// it could not be reached ("Could not contact DNS servers"), and a server
// that fails one family and ignores the other ends in a time-out; the
// server's own answer is the truer cause in both cases. A refused port or an
// unreachable host adds the system's reason.
std::string failureText(int status, const DatagramWatch& watch) {
  if (status != ARES_ECONNREFUSED && status != ARES_ETIMEOUT) return ares_strerror(status);
  switch (watch.serverFailure().value_or(kRcodeNoError)) {
    case kRcodeServFail:
      return ares_strerror(ARES_ESERVFAIL);
    case kRcodeNotImp:
      return ares_strerror(ARES_ENOTIMP);
    case kRcodeRefused:
      return ares_strerror(ARES_EREFUSED);
    default:
      break;
  }
  if (const std::optional<int> err = watch.socketError()) {
    return std::string(ares_strerror(ARES_ECONNREFUSED)) + ": " + ErrnoText(*err);
  }
  return ares_strerror(status);
}

std::string serverText(const std::string& server, uint16_t port) {
  // "::1" with port 53 gives "[::1]:53"; without brackets the port would look like part of the
  // address.
  const bool v6 = server.find(':') != std::string::npos;
  return (v6 ? "[" + server + "]" : server) + ":" + std::to_string(port);
}

}  // namespace

LookupResult LookupHost(const std::string& domain, const std::string& server) {
  return LookupHostAt(domain, server, kDNSPort, kLookupLimit);
}

LookupResult LookupHostAt(const std::string& domain, const std::string& server, uint16_t port,
                          base::Duration limit) {
  initLibrary();
  LookupResult out;
  // Declared before the channel: destroying a channel answers whatever it
  // still holds, and that answer must find the query alive.
  Query query;
  DatagramWatch watch;
  Channel channel;
  const auto start = Clock::now();
  if (base::Error err = openChannel(server, port, limit, watch, channel)) {
    out.error = err;
    out.elapsed = Clock::now() - start;
    return out;
  }

  ares_addrinfo_hints hints{};
  hints.ai_family = AF_UNSPEC;
  ares_getaddrinfo(channel.get(), domain.c_str(), nullptr, &hints, onAnswer, &query);
  wait(channel.get(), watch, query, start + limit);
  out.elapsed = Clock::now() - start;

  if (query.status != ARES_SUCCESS) {
    out.nameNotFound = query.status == ARES_ENOTFOUND;
    out.error = base::Error(base::gofmt::sprintf(
        "lookup %s on %s: %s", domain, serverText(server, port), failureText(query.status, watch)));
    return out;
  }
  out.addresses = std::move(query.addresses);
  return out;
}

}  // namespace kavrilo::platform
