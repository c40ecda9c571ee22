#include "netpeers/http_proxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sstream>
#include <thread>

namespace kavrilo::netpeers {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kHeadLimit = 16 * 1024;
constexpr auto kHeadDeadline = 10s;
constexpr auto kConnectDeadline = 10s;
constexpr int kIdleMs = 60'000;  // a tunnel with no traffic either way for this long ends

std::mutex logMutex;

void logLine(const std::string& line) {
  std::lock_guard lock(logMutex);
  std::fprintf(stderr, "%s\n", line.c_str());
}

struct Descriptor {
  int fd = -1;
  explicit Descriptor(int f) : fd(f) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

bool sendAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool sendAll(int fd, const std::string& text) { return sendAll(fd, text.data(), text.size()); }

// The request head up to its blank line, and whatever followed it.
bool readHead(int fd, std::string& head, std::string& rest) {
  const auto deadline = Clock::now() + kHeadDeadline;
  std::string data;
  char buffer[4096];
  while (true) {
    const auto end = data.find("\r\n\r\n");
    if (end != std::string::npos) {
      head = data.substr(0, end + 4);
      rest = data.substr(end + 4);
      return true;
    }
    if (data.size() > kHeadLimit) return false;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left <= 0ms) return false;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    data.append(buffer, static_cast<std::size_t>(n));
  }
}

// A connection to host:port within the deadline, or -1 with `error` set.
int connectTo(const std::string& host, const std::string& port, std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (const int rc = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found); rc != 0) {
    error = std::string("cannot resolve ") + host + ": " + gai_strerror(rc);
    return -1;
  }
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  int rc = fd < 0 ? -1 : ::connect(fd, found->ai_addr, found->ai_addrlen);
  ::freeaddrinfo(found);
  if (fd >= 0 && rc != 0 && errno == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    int soError = ETIMEDOUT;
    if (::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kConnectDeadline).count())) > 0) {
      socklen_t size = sizeof soError;
      ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &size);
    }
    rc = soError == 0 ? 0 : -1;
    errno = soError;
  }
  if (rc != 0) {
    error = "cannot connect to " + host + ":" + port + ": " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// Copies bytes both ways until either side closes or both stay idle.
void relay(int a, int b) {
  pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
  char buffer[16 * 1024];
  while (::poll(p, 2, kIdleMs) > 0) {
    for (int i = 0; i < 2; ++i) {
      if ((p[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      const ssize_t n = ::recv(p[i].fd, buffer, sizeof buffer, 0);
      if (n <= 0 || !sendAll(p[1 - i].fd, buffer, static_cast<std::size_t>(n))) return;
    }
  }
}

// "host:port" or "host" with `defaultPort`.
void splitHostPort(const std::string& authority, const std::string& defaultPort, std::string& host,
                   std::string& port) {
  const auto colon = authority.rfind(':');
  if (colon == std::string::npos) {
    host = authority;
    port = defaultPort;
  } else {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
}

// The head with its request line in origin form, without the proxy's own
// headers, asking the server to close after its answer.
std::string originHead(const std::string& head, const std::string& method, const std::string& path,
                       const std::string& version) {
  std::istringstream lines(head);
  std::string line, out = method + " " + path + " " + version + "\r\n";
  std::getline(lines, line);  // the request line
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) break;
    std::string lower = line.substr(0, line.find(':'));
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "proxy-connection" || lower == "connection" || lower == "proxy-authorization") {
      continue;
    }
    out += line + "\r\n";
  }
  return out + "Connection: close\r\n\r\n";
}

void serveConnection(int clientFd) {
  Descriptor client(clientFd);
  std::string head, rest;
  if (!readHead(client.fd, head, rest)) return;
  std::istringstream requestLine(head.substr(0, head.find("\r\n")));
  std::string method, target, version;
  requestLine >> method >> target >> version;
  logLine(method + " " + target);
  std::string host, port, path = "/", error;
  if (method == "CONNECT") {
    splitHostPort(target, "443", host, port);
  } else if (target.rfind("http://", 0) == 0) {
    const auto slash = target.find('/', 7);
    splitHostPort(target.substr(7, slash == std::string::npos ? std::string::npos : slash - 7),
                  "80", host, port);
    if (slash != std::string::npos) path = target.substr(slash);
  } else {
    sendAll(client.fd,
            "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return;
  }
  Descriptor server(connectTo(host, port, error));
  if (server.fd < 0) {
    logLine("  " + error);
    sendAll(client.fd,
            "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return;
  }
  if (method == "CONNECT") {
    if (!sendAll(client.fd, "HTTP/1.1 200 Connection established\r\n\r\n")) return;
  } else if (!sendAll(server.fd, originHead(head, method, path, version))) {
    return;
  }
  if (!rest.empty() && !sendAll(server.fd, rest)) return;
  relay(client.fd, server.fd);
}

}  // namespace

std::string ServeProxy(const std::string& address, int port) {
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(static_cast<uint16_t>(port));
  if (inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1)
    return "not an address: " + address;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  if (fd >= 0) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      ::listen(fd, 128) != 0) {
    return "cannot listen on " + address + ":" + std::to_string(port) + ": " + std::strerror(errno);
  }
  std::printf("ready\n");
  std::fflush(stdout);
  while (true) {
    const int client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      if (errno == EINTR || errno == ECONNABORTED || errno == EMFILE) continue;
      return std::string("accept failed: ") + std::strerror(errno);
    }
    std::thread(serveConnection, client).detach();
  }
}

}  // namespace kavrilo::netpeers
