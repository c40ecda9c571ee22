#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace kavrilo::testing {

namespace isolated_network_detail {

// True when a UDP socket can be pointed at `server` port 53 (a route
// exists). connect() on UDP sends nothing.
inline bool routeExists(const std::string& server) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(53);
  if (inet_pton(AF_INET, server.c_str(), &addr.sin_addr) != 1) return true;
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return true;
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

// Name lookups that could leave the calling thread's network namespace: a
// cache daemon or a resolver service reached over a local socket.
inline bool lookupsOnlyThroughFilesAndDns() {
  if (std::ifstream("/var/run/nscd/socket").good() || std::ifstream("/run/nscd/socket").good()) {
    return false;
  }
  std::ifstream nss("/etc/nsswitch.conf");
  for (std::string line; std::getline(nss, line);) {
    if (line.rfind("hosts:", 0) != 0) continue;
    std::istringstream words(line.substr(6));
    for (std::string word; words >> word;) {
      if (word != "files" && word != "dns") return false;
    }
  }
  return true;
}

// The IPv4 name servers of /etc/resolv.conf.
inline std::vector<std::string> nameServers() {
  std::vector<std::string> servers;
  std::ifstream conf("/etc/resolv.conf");
  for (std::string line; std::getline(conf, line);) {
    std::istringstream words(line);
    std::string key, value;
    if (words >> key >> value && key == "nameserver") servers.push_back(value);
  }
  return servers;
}

}  // namespace isolated_network_detail

// Runs `fn` on a thread moved into a network namespace of its own, holding
// only a loopback interface that is down: a name lookup made there cannot
// reach any server, so it fails the way an unknown name fails, without a
// packet leaving the machine. Threads that `fn` starts inherit the namespace.
// Returns false without running `fn` when that cannot be guaranteed (no
// privilege to make the namespace, lookups that go through a local daemon, or
// a name server still routable inside).
template <class Fn>
bool RunInIsolatedNetwork(Fn&& fn) {
  namespace d = isolated_network_detail;
  if (!d::lookupsOnlyThroughFilesAndDns()) return false;
  bool ran = false;
  std::thread worker([&] {
    if (::unshare(CLONE_NEWNET) != 0) return;
    for (const std::string& server : d::nameServers()) {
      if (d::routeExists(server)) return;
    }
    if (d::routeExists("127.0.0.1")) return;
    ran = true;
    fn();
  });
  worker.join();
  return ran;
}

}  // namespace kavrilo::testing
