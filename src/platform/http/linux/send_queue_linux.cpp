#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <unistd.h>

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

void CloseSocket(int socket) { ::close(socket); }

}  // namespace kavrilo::platform
