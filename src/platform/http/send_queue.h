#pragma once

#include <cstdint>
#include <optional>

namespace kavrilo::platform {

// How many bytes a connected TCP socket still holds on the sending side:
// written by the program but not yet sent, or sent and not yet acknowledged
// by the peer's TCP. Bytes written minus this are bytes the peer has.
// Empty when the socket cannot tell (not TCP, closed, or a platform without
// the query). Safe from any thread that keeps `socket` open meanwhile.
std::optional<std::uint64_t> UnacknowledgedSendBytes(int socket);

// How many bytes the peer's TCP has acknowledged on a connected TCP socket
// since it connected. Empty like UnacknowledgedSendBytes.
std::optional<std::uint64_t> AcknowledgedSendBytes(int socket);

// Closes a socket that a transfer library hands back for closing.
void CloseSocket(int socket);

}  // namespace kavrilo::platform
