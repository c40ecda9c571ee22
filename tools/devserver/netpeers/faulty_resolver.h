#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace kavrilo::netpeers {

// How a resolver of the simulated network misbehaves.
enum class ResolverFault {
  kDropFirst,  // ignores the first datagram of each query, answers its retransmission
  kServfail,   // answers every query SERVFAIL
  kRefused,    // answers every query REFUSED
  kSilent,     // reads every query and never answers
  kNoAAAA,     // answers A queries, never AAAA ones
};

// The fault called `name` (drop-first, servfail, refused, silent, no-aaaa).
std::optional<ResolverFault> ResolverFaultNamed(const std::string& name);

// The answers of one resolver: `records` maps lower-case names to IPv4
// addresses; every other name is unknown (NXDOMAIN), and a known name has no
// AAAA record (an empty NOERROR answer).
class FaultyResolver {
 public:
  FaultyResolver(ResolverFault fault, std::map<std::string, std::vector<uint32_t>> records);

  // The answer to `query` from `sender` (address and port in any stable
  // form), or nothing when the fault keeps silent or the datagram is not a
  // query it can read.
  std::optional<std::string> Answer(const std::string& query, const std::string& sender);

 private:
  ResolverFault fault_;
  std::map<std::string, std::vector<uint32_t>> records_;
  std::set<std::tuple<std::string, uint16_t, std::string, uint16_t>> seen_;  // kDropFirst
};

// Reads "name,address" lines (the simulated network's host records).
// Returns false with `error` set on a line it cannot read.
bool ReadHostRecords(const std::string& path, std::map<std::string, std::vector<uint32_t>>& into,
                     std::string& error);

// Serves `resolver` on UDP port 53 of `address` until the process ends.
// Prints "ready" once bound; returns an error text when it cannot bind.
std::string ServeResolver(const std::string& address, FaultyResolver& resolver);

}  // namespace kavrilo::netpeers
