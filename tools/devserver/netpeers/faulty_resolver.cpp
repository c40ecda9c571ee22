#include "netpeers/faulty_resolver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace kavrilo::netpeers {

namespace {

constexpr std::size_t kHeaderSize = 12;
constexpr uint16_t kTypeA = 1;
constexpr uint16_t kTypeAAAA = 28;
constexpr int kRcodeServfail = 2;
constexpr int kRcodeNxdomain = 3;
constexpr int kRcodeRefused = 5;
// Senders whose first datagram was ignored; a resolver under a long run
// forgets them all rather than grow without bound.
constexpr std::size_t kSeenLimit = 10000;

uint16_t read16(const std::string& s, std::size_t at) {
  return static_cast<uint16_t>((static_cast<unsigned char>(s[at]) << 8) |
                               static_cast<unsigned char>(s[at + 1]));
}

void append16(std::string& out, uint16_t value) {
  out.push_back(static_cast<char>(value >> 8));
  out.push_back(static_cast<char>(value & 0xff));
}

struct Question {
  std::string name;     // lower case, dotted
  std::size_t end = 0;  // offset just past the question
  uint16_t type = 0;
};

// The first question of a query; names in queries are never compressed.
std::optional<Question> readQuestion(const std::string& query) {
  if (query.size() < kHeaderSize || read16(query, 4) == 0) return std::nullopt;
  if ((static_cast<unsigned char>(query[2]) & 0x80) != 0) return std::nullopt;  // an answer
  Question q;
  std::size_t at = kHeaderSize;
  while (true) {
    if (at >= query.size()) return std::nullopt;
    const auto length = static_cast<unsigned char>(query[at++]);
    if (length == 0) break;
    if (length > 63 || at + length > query.size() || q.name.size() + length > 253) {
      return std::nullopt;
    }
    if (!q.name.empty()) q.name += '.';
    for (std::size_t i = 0; i < length; ++i) {
      q.name += static_cast<char>(std::tolower(static_cast<unsigned char>(query[at + i])));
    }
    at += length;
  }
  if (at + 4 > query.size()) return std::nullopt;
  q.type = read16(query, at);
  q.end = at + 4;
  return q;
}

// The header and question of an answer to `query`, with `rcode` and
// `answers` answer records to follow.
std::string answerHead(const std::string& query, const Question& q, int rcode, uint16_t answers) {
  std::string out = query.substr(0, 2);
  const auto flags = static_cast<unsigned char>(query[2]);
  out.push_back(static_cast<char>(0x80 | (flags & 0x79) | 0x04));  // QR, opcode, AA, RD
  out.push_back(static_cast<char>(0x80 | rcode));                  // RA
  append16(out, 1);
  append16(out, answers);
  append16(out, 0);
  append16(out, 0);
  out += query.substr(kHeaderSize, q.end - kHeaderSize);
  return out;
}

}  // namespace

std::optional<ResolverFault> ResolverFaultNamed(const std::string& name) {
  static const std::map<std::string, ResolverFault> names = {
      {"drop-first", ResolverFault::kDropFirst},
      {"servfail", ResolverFault::kServfail},
      {"refused", ResolverFault::kRefused},
      {"silent", ResolverFault::kSilent},
      {"no-aaaa", ResolverFault::kNoAAAA}};
  const auto found = names.find(name);
  if (found == names.end()) return std::nullopt;
  return found->second;
}

FaultyResolver::FaultyResolver(ResolverFault fault,
                               std::map<std::string, std::vector<uint32_t>> records)
    : fault_(fault), records_(std::move(records)) {}

std::optional<std::string> FaultyResolver::Answer(const std::string& query,
                                                  const std::string& sender) {
  const auto q = readQuestion(query);
  if (!q || fault_ == ResolverFault::kSilent) return std::nullopt;
  if (fault_ == ResolverFault::kServfail) return answerHead(query, *q, kRcodeServfail, 0);
  if (fault_ == ResolverFault::kRefused) return answerHead(query, *q, kRcodeRefused, 0);
  if (fault_ == ResolverFault::kNoAAAA && q->type == kTypeAAAA) return std::nullopt;
  if (fault_ == ResolverFault::kDropFirst) {
    const auto key = std::make_tuple(sender, read16(query, 0), q->name, q->type);
    if (seen_.erase(key) == 0) {
      if (seen_.size() >= kSeenLimit) seen_.clear();
      seen_.insert(key);
      return std::nullopt;
    }
  }
  const auto found = records_.find(q->name);
  if (found == records_.end()) return answerHead(query, *q, kRcodeNxdomain, 0);
  if (q->type != kTypeA) return answerHead(query, *q, 0, 0);
  std::string out = answerHead(query, *q, 0, static_cast<uint16_t>(found->second.size()));
  for (const uint32_t address : found->second) {
    append16(out, 0xc00c);  // the question's name
    append16(out, kTypeA);
    append16(out, 1);  // IN
    append16(out, 0);
    append16(out, 60);  // TTL
    append16(out, 4);
    append16(out, static_cast<uint16_t>(address >> 16));
    append16(out, static_cast<uint16_t>(address & 0xffff));
  }
  return out;
}

bool ReadHostRecords(const std::string& path, std::map<std::string, std::vector<uint32_t>>& into,
                     std::string& error) {
  std::ifstream file(path);
  if (!file) {
    error = "cannot read " + path;
    return false;
  }
  int at = 0;
  for (std::string line; std::getline(file, line);) {
    ++at;
    if (line.empty()) continue;
    const auto comma = line.find(',');
    in_addr address{};
    if (comma == std::string::npos ||
        inet_pton(AF_INET, line.substr(comma + 1).c_str(), &address) != 1) {
      error = path + ":" + std::to_string(at) + ": not name,address";
      return false;
    }
    std::string name = line.substr(0, comma);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    into[name].push_back(ntohl(address.s_addr));
  }
  return true;
}

std::string ServeResolver(const std::string& address, FaultyResolver& resolver) {
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(53);
  if (inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1)
    return "not an address: " + address;
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    return "cannot bind " + address + ":53: " + std::strerror(errno);
  }
  std::printf("ready\n");
  std::fflush(stdout);
  char buffer[1500];
  while (true) {
    sockaddr_in peer{};
    socklen_t peerSize = sizeof peer;
    const ssize_t n =
        ::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&peer), &peerSize);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::string("receive failed: ") + std::strerror(errno);
    }
    const std::string sender =
        std::to_string(peer.sin_addr.s_addr) + ":" + std::to_string(ntohs(peer.sin_port));
    const auto answer = resolver.Answer(std::string(buffer, static_cast<std::size_t>(n)), sender);
    if (answer) {
      ::sendto(fd, answer->data(), answer->size(), 0, reinterpret_cast<sockaddr*>(&peer), peerSize);
    }
  }
}

}  // namespace kavrilo::netpeers
