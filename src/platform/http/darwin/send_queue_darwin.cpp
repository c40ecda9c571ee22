#include <unistd.h>

#include "platform/http/send_queue.h"

namespace kavrilo::platform {

// Not yet built for macOS. The equivalent there is getsockopt(IPPROTO_TCP,
// TCP_CONNECTION_INFO) and its tcpi_snd_sbbytes (bytes in the send buffer,
// unsent and unacknowledged alike). Until then uploads keep counting the
// bytes handed to the socket.
std::optional<std::uint64_t> UnacknowledgedSendBytes(int) { return std::nullopt; }

// The same query's tcpi_txbytes minus tcpi_snd_sbbytes would give it.
std::optional<std::uint64_t> AcknowledgedSendBytes(int) { return std::nullopt; }

void CloseSocket(int socket) { ::close(socket); }

}  // namespace kavrilo::platform
