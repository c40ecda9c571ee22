#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/time.h"

namespace kavrilo::platform {

// What one lookup gave. `elapsed` runs from the first query to the answer or
// the failure, so a failed lookup is timed too.
struct LookupResult {
  std::vector<std::string> addresses;  // IPv4 and IPv6 texts, in the resolver's order
  base::Error error;                   // the resolver's message when the lookup failed
  base::Duration elapsed{};
  bool nameNotFound = false;  // the server answered that the name does not exist (NXDOMAIN)
};

// Looks up the A and AAAA records of `domain` by asking only `server` (an IPv4
// or IPv6 address) on UDP port 53, with a 5-second limit. The system's
// resolver configuration, hosts file and search domains are not consulted, so
// the answer and its time are the server's own. An unanswered query is sent
// again after 1 s and after 3 s; once A has answered, a silent AAAA query
// gets 50 ms more and the A addresses are the answer. The error names the
// server's own failure code (SERVFAIL, REFUSED) or the system's reason (a
// refused port) where c-ares alone would only say that it could not contact
// the server. Never throws; safe to call from many threads at once (each call
// has its own resolver).
LookupResult LookupHost(const std::string& domain, const std::string& server);

// LookupHost with the port and the limit given, so tests can point it at a
// resolver on a loopback port of their own. The retransmissions come after a
// fifth and three fifths of the limit.
LookupResult LookupHostAt(const std::string& domain, const std::string& server, uint16_t port,
                          base::Duration limit);

}  // namespace kavrilo::platform
