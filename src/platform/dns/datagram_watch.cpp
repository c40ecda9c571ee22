/*
 * Replaces a c-ares channel's socket calls with its own, which do the real system call and then
 * note what passed over UDP. Queries sent are remembered by id, type and name; a reply is matched
 * against them before its addresses or failure code are kept. TCP sockets go through the same
 * calls but are not recorded. The lookup polls the results between rounds of c-ares processing, so
 * it can finish before c-ares does.
 */
#include "platform/dns/datagram_watch.h"

#include <arpa/inet.h>
#include <errno.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include "platform/dns/dns_message.h"

namespace kavrilo::platform {

namespace {

// More addresses than one answer of a healthy server carries; the rest of a
// larger answer is not kept.
constexpr int kMaxAddresses = 32;
// Once this many bytes are gathered, send copies no further parts; it is the largest value of
// UDP's 16-bit length field.
constexpr std::size_t kMaxDatagram = 65535;

// A name that does not exist is not among these codes: that is a valid answer, not a failing
// server.
bool isFailureCode(int rcode) {
  return rcode == kRcodeServFail || rcode == kRcodeNotImp || rcode == kRcodeRefused;
}

// Any type other than A is parsed as AAAA, so the caller must have ruled out the rest. `count`
// goes in as the capacity of `found` and comes back as the number filled. A reply that does not
// parse gives an empty list.
std::vector<std::string> addressesOf(uint16_t qtype, const uint8_t* data, std::size_t size) {
  std::vector<std::string> out;
  char text[INET6_ADDRSTRLEN] = {};
  const int length = static_cast<int>(size);
  int count = kMaxAddresses;
  if (qtype == kTypeA) {
    ares_addrttl found[kMaxAddresses];
    if (ares_parse_a_reply(data, length, nullptr, found, &count) != ARES_SUCCESS) return out;
    for (int i = 0; i < count; ++i) {
      if (inet_ntop(AF_INET, &found[i].ipaddr, text, sizeof text)) out.emplace_back(text);
    }
  } else {
    ares_addr6ttl found[kMaxAddresses];
    if (ares_parse_aaaa_reply(data, length, nullptr, found, &count) != ARES_SUCCESS) return out;
    for (int i = 0; i < count; ++i) {
      if (inet_ntop(AF_INET6, &found[i].ip6addr, text, sizeof text)) out.emplace_back(text);
    }
  }
  return out;
}

}  // namespace

void DatagramWatch::Install(ares_channel channel) {
  static const ares_socket_functions functions = {
      .asocket = openSocket,
      .aclose = closeSocket,
      .aconnect = connectSocket,
      .arecvfrom = receive,
      .asendv = send,
  };
  ares_set_socket_functions(channel, &functions, this);
}

ares_socket_t DatagramWatch::openSocket(int domain, int type, int protocol, void* self) {
  // c-ares leaves the options of sockets it did not open to their opener.
  const int fd = ::socket(domain, type | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol);
  // Tested on the bare `type`, before the extra flags are mixed in, so that only UDP sockets are
  // recorded.
  if (fd >= 0 && type == SOCK_DGRAM) static_cast<DatagramWatch*>(self)->datagramSockets_.insert(fd);
  return fd < 0 ? ARES_SOCKET_BAD : fd;
}

int DatagramWatch::closeSocket(ares_socket_t fd, void* self) {
  // Forgotten before the close, since the system may hand the same number to a later TCP socket,
  // which would then be read as UDP.
  static_cast<DatagramWatch*>(self)->datagramSockets_.erase(fd);
  return ::close(fd);
}

int DatagramWatch::connectSocket(ares_socket_t fd, const sockaddr* addr, ares_socklen_t len,
                                 void* /*self*/) {
  return ::connect(fd, addr, len);
}

ares_ssize_t DatagramWatch::receive(ares_socket_t fd, void* buffer, size_t length, int flags,
                                    sockaddr* from, ares_socklen_t* fromLength, void* self) {
  const ssize_t got = ::recvfrom(fd, buffer, length, flags, from, fromLength);
  // c-ares reads errno after this returns, for instance to tell EAGAIN from a real error, and the
  // bookkeeping below could overwrite it.
  const int err = errno;
  auto* watch = static_cast<DatagramWatch*>(self);
  if (watch->datagramSockets_.contains(fd)) {
    if (got > 0) {
      watch->sawAnswer(static_cast<const uint8_t*>(buffer), static_cast<std::size_t>(got));
    } else if (got < 0) {
      watch->sawFailure(err);
    }
  }
  errno = err;
  return got;
}

ares_ssize_t DatagramWatch::send(ares_socket_t fd, const iovec* parts, int count, void* self) {
  const ssize_t sent = ::writev(fd, parts, count);
  const int err = errno;
  auto* watch = static_cast<DatagramWatch*>(self);
  if (sent < 0 && watch->datagramSockets_.contains(fd)) watch->sawFailure(err);
  if (sent > 0 && watch->datagramSockets_.contains(fd)) {
    // The message may be spread over several parts, while the header reader needs it in one piece.
    std::vector<uint8_t> datagram;
    for (int i = 0; i < count && datagram.size() < kMaxDatagram; ++i) {
      const auto* bytes = static_cast<const uint8_t*>(parts[i].iov_base);
      datagram.insert(datagram.end(), bytes, bytes + parts[i].iov_len);
    }
    watch->sawQuery(datagram.data(), datagram.size());
  }
  errno = err;
  return sent;
}

void DatagramWatch::sawQuery(const uint8_t* data, std::size_t size) {
  const auto head = ReadDnsMessageHead({data, size});
  if (!head || head->response) return;
  // A retransmission with the same id and question adds nothing, as this is a set.
  sent_.insert({head->id, head->qtype, head->qname});
}

void DatagramWatch::sawFailure(int err) {
  // "Try again" results are normal on non-blocking sockets, and a later error does not replace the
  // first.
  if (err == EAGAIN || err == EWOULDBLOCK || err == EINTR || socketError_) return;
  socketError_ = err;
}

void DatagramWatch::sawAnswer(const uint8_t* data, std::size_t size) {
  const auto head = ReadDnsMessageHead({data, size});
  if (!head || !head->response || !sent_.contains({head->id, head->qtype, head->qname})) return;
  if (head->qtype != kTypeA && head->qtype != kTypeAAAA) return;
  FamilyAnswer& family = head->qtype == kTypeA ? a_ : aaaa_;
  // Recorded before the checks below, so a failure counts even if this family already has
  // addresses.
  if (isFailureCode(head->rcode)) serverFailure_ = head->rcode;
  // A cut answer may lack addresses; c-ares asks again over TCP.
  if (head->rcode != kRcodeNoError || head->truncated || !family.addresses.empty()) return;
  family.addresses = addressesOf(head->qtype, data, size);
  // Stamped only when addresses arrived; the lookup counts its 50 ms grace for the other family
  // from here.
  if (!family.addresses.empty()) family.addressesAt = std::chrono::steady_clock::now();
}

}  // namespace kavrilo::platform
