#pragma once

#include <string>

namespace kavrilo::netpeers {

// A small forward HTTP proxy: CONNECT host:port opens a tunnel, a request in
// absolute form (GET http://host/path) is sent on to its host in origin form
// with "Connection: close". Names are looked up through the system's
// resolver. Each request is written to standard error as "METHOD target".
// Serves `address`:`port` until the process ends; prints "ready" once bound
// and returns an error text when it cannot bind.
std::string ServeProxy(const std::string& address, int port);

}  // namespace kavrilo::netpeers
