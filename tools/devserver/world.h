#pragma once

#include <map>
#include <string>
#include <vector>

namespace kavrilo::devserver {

// What one path of an application answers (always 200).
struct Page {
  std::string contentType;
  std::string body;
};

// A host name the development server plays and who can resolve it.
struct PlayedHost {
  std::string name;
  bool internal = false;  // only the state network's resolvers know it
};

// The names the client addresses by default, taken from its own built-in
// targets so that the two cannot drift apart: the maker's server API, the
// velocimetro hosts, the status page, the public speed-test service, every
// quick-health and deep-health host but the sanity check's (which must not
// exist), and the names the network health step looks up.
struct World {
  std::string makerHost;     // server API, Internet velocimetro
  std::string estadualHost;  // state-network velocimetro
  std::string statusPageHost;
  std::string statusPagePath;  // "/api/status"
  std::string speedtestHost;   // the public speed-test service
  // The names the service's server list gives its test servers, all served
  // by the one speed-test listener.
  std::vector<std::string> speedtestServerHosts;
  // Application host -> path -> page: every path the quick-health and
  // deep-health lists ask for, with the deep-health expected text in its
  // page, and "/" on every host.
  std::map<std::string, std::map<std::string, Page>> applications;

  // Every name above, sorted, each once.
  std::vector<PlayedHost> Hosts() const;
};

// The world of the client's built-in targets.
World BuiltInWorld();

// The lower-case host of an absolute URL ("https://Host:8080/x" gives
// "host"); the path of one, query and fragment dropped, "/" when empty.
std::string HostOf(const std::string& url);
std::string PathOf(const std::string& url);

// True when `name` is under the state network's internal systems domain.
bool IsInternalName(const std::string& name);

}  // namespace kavrilo::devserver
