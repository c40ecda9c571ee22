#pragma once

#include <httplib.h>

#include <map>
#include <string>
#include <vector>

#include "devserver/site.h"

namespace kavrilo::devserver {

// Routes requests by the name in their Host header (port dropped, case
// ignored) to the sites added under that name, tried in the order added. A
// Host that is an address literal, or none, goes to the default name, so a
// client that addresses the server by its address still reaches something.
// Built before serving; read-only afterwards.
class VirtualHosts {
 public:
  void Add(const std::string& host, const Site& site);
  void SetDefault(const std::string& host) { default_ = host; }

  // A Dispatch (listener.h): false when no site of the host matches the path,
  // or the host is not played.
  bool Serve(const httplib::Request& req, httplib::Response& res,
             const httplib::ContentReader* reader) const;

  // The name a Host header value stands for: lower case, port dropped, the
  // default name for an address literal or an empty value.
  std::string NameOf(const std::string& hostHeader) const;

 private:
  std::map<std::string, std::vector<const Site*>> sites_;
  std::string default_;
};

}  // namespace kavrilo::devserver
