#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kavrilo::platform {

// The parts of a DNS message that tell which query an answer belongs to and
// how the server answered it: the header and the first question.
struct DnsMessageHead {
  uint16_t id = 0;
  bool response = false;
  bool truncated = false;  // TC: the answer did not fit; the query is asked again over TCP
  int rcode = 0;           // the header's 4-bit response code
  uint16_t qtype = 0;
  std::string qname;  // lower case, dot-separated, without the root's dot
};

constexpr int kRcodeNoError = 0;
constexpr int kRcodeFormErr = 1;
constexpr int kRcodeServFail = 2;
constexpr int kRcodeNxDomain = 3;
constexpr int kRcodeNotImp = 4;
constexpr int kRcodeRefused = 5;
constexpr uint16_t kTypeA = 1;
constexpr uint16_t kTypeAAAA = 28;

// Reads the header and first question of a message as it came off the wire.
// Nothing when the message is shorter than its header, has no question, or
// the question's name is malformed (compressed, a label over 63 bytes, a
// name over 255 bytes, or cut short).
std::optional<DnsMessageHead> ReadDnsMessageHead(std::span<const uint8_t> message);

}  // namespace kavrilo::platform
