/*
 * Picks the sites for a request by its Host header. Add and Serve both pass names through NameOf,
 * so case, port and a trailing dot make no difference to the match. Address hosts reduce to an
 * empty name, which is never registered, and Serve then returns false.
 */
#include "devserver/virtual_hosts.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

namespace kavrilo::devserver {
namespace {

// The IPv6 buffer is also large enough for the four bytes of an IPv4 address.
bool isAddress(const std::string& host) {
  in6_addr buffer{};
  return inet_pton(AF_INET, host.c_str(), &buffer) == 1 ||
         inet_pton(AF_INET6, host.c_str(), &buffer) == 1;
}

}  // namespace

// Keeps only a pointer, so the site must outlive this object.
void VirtualHosts::Add(const std::string& host, const Site& site) {
  const std::string name = NameOf(host);
  if (!name.empty()) sites_[name].push_back(&site);
}

// "Example.COM.:8443" becomes "example.com"; "[::1]:80" and an unclosed bracket give an empty
// name.
std::string VirtualHosts::NameOf(const std::string& hostHeader) {
  std::string name = hostHeader;
  if (name.starts_with('[')) {
    const std::size_t close = name.find(']');
    name = close == std::string::npos ? std::string() : name.substr(1, close - 1);
  } else if (const std::size_t colon = name.find(':'); colon != std::string::npos) {
    name.resize(colon);
  }
  // A fully qualified name may end in a dot.
  if (name.ends_with('.')) name.pop_back();
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (isAddress(name)) return {};
  return name;
}

bool VirtualHosts::Serve(const httplib::Request& req, httplib::Response& res,
                         const httplib::ContentReader* reader) const {
  const auto found = sites_.find(NameOf(req.get_header_value("Host")));
  if (found == sites_.end()) return false;
  // Sites sharing a name are tried in the order added, until one returns true.
  return std::any_of(found->second.begin(), found->second.end(),
                     [&](const Site* site) { return site->Serve(req, res, reader); });
}

}  // namespace kavrilo::devserver
