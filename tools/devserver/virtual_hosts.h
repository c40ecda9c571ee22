#pragma once

#include <httplib.h>

#include <map>
#include <string>
#include <vector>

#include "devserver/site.h"

namespace kavrilo::devserver {

// Routes requests by the name in their Host header (port dropped, case
// ignored, a final dot dropped) to the sites added under that name, tried in
// the order added. A Host that is an address literal, or none, goes to the
// sites added for addresses, so a client that addresses the server by its
// address still reaches something. Built before serving; read-only afterwards.
class VirtualHosts {
 public:
  void Add(const std::string& host, const Site& site);
  void AddForAddresses(const Site& site) { sites_[""].push_back(&site); }

  // A Dispatch (listener.h): false when no site of the host matches the path,
  // or the host is not played.
  bool Serve(const httplib::Request& req, httplib::Response& res,
             const httplib::ContentReader* reader) const;

  // The name a Host header value stands for: lower case, port and final dot
  // dropped; empty for an address literal or an empty value.
  static std::string NameOf(const std::string& hostHeader);

 private:
  // Under "" the sites for addresses.
  std::map<std::string, std::vector<const Site*>> sites_;
};

}  // namespace kavrilo::devserver
