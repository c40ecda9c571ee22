#pragma once

#include <string>

namespace kavrilo::netpeers {

// The portal of a guest network: the page at /portal, a 302 to
// `portalURL` for every other request, whatever its host. Serves
// `address`:`port` until the process ends; prints "ready" once bound and
// returns an error text when it cannot bind.
std::string ServePortal(const std::string& address, int port, const std::string& portalURL);

}  // namespace kavrilo::netpeers
