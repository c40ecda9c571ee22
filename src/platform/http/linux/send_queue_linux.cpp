#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>

#include "platform/http/send_queue.h"

namespace kavrilo::platform {

// SIOCOUTQ counts the unsent and the unacknowledged bytes of the send queue
// together, which is exactly what has not reached the peer.
std::optional<std::uint64_t> UnacknowledgedSendBytes(int socket) {
  if (socket < 0) return std::nullopt;
  int queued = 0;
  if (ioctl(socket, SIOCOUTQ, &queued) != 0 || queued < 0) return std::nullopt;
  return static_cast<std::uint64_t>(queued);
}

std::optional<std::uint64_t> AcknowledgedSendBytes(int socket) {
  if (socket < 0) return std::nullopt;
  tcp_info info{};
  socklen_t length = sizeof info;
  if (getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return std::nullopt;
  // Kernels before 4.1 fill less and have no such count.
  if (length < offsetof(tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked) {
    return std::nullopt;
  }
  return info.tcpi_bytes_acked;
}

void CloseSocket(int socket) { ::close(socket); }

}  // namespace kavrilo::platform
