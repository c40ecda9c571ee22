/*
 * Builds raw DNS messages byte by byte and checks in one table which of them parse, and to what
 * values. The malformed ones each break a single rule.
 */
#include "platform/dns/dns_message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kavrilo::platform {
namespace {

// A header (id 0x1234, the given flag bytes, one question) and a question
// whose name is the raw bytes `name`, then type and class IN.
std::vector<uint8_t> message(uint8_t flags1, uint8_t flags2, std::vector<uint8_t> name,
                             uint16_t qtype = kTypeA) {
  std::vector<uint8_t> out = {0x12, 0x34, flags1, flags2, 0, 1, 0, 0, 0, 0, 0, 0};
  for (const uint8_t byte : name) out.push_back(byte);
  // The type goes out high byte first, so AAAA (28) becomes 0, 28; the last two bytes are class
  // IN.
  for (const int byte : {qtype >> 8, qtype & 0xff, 0, 1}) out.push_back(static_cast<uint8_t>(byte));
  return out;
}

// Mixed case on purpose: the expected "ww.test" shows that names are lowered.
const std::vector<uint8_t> kName = {2, 'W', 'w', 4, 'T', 'e', 's', 't', 0};

TEST(ReadDnsMessageHeadTest, HeaderAndQuestion) {
  struct Case {
    std::string name;
    std::vector<uint8_t> bytes;
    std::optional<DnsMessageHead> want;
  };
  std::vector<uint8_t> noQuestion = message(0x01, 0x00, kName);
  // Byte 5 is the low byte of the question count.
  noQuestion[5] = 0;
  std::vector<uint8_t> cut = message(0x81, 0x80, kName);
  // Of the 25 bytes 22 remain, leaving only one byte of the type after the name.
  cut.resize(cut.size() - 3);
  // Parentheses make this a single byte of value 64; braces would make two bytes, 1 and 64.
  const std::vector<uint8_t> longLabel(1, 64);
  std::vector<uint8_t> longName;
  // All the label bytes are present, so only the limit on the whole name can reject this one, at
  // the fourth label.
  for (int i = 0; i < 5; ++i) {
    longName.push_back(63);
    longName.insert(longName.end(), 63, 'a');
  }
  longName.push_back(0);

  // In the first flag byte 0x80 marks a response and 0x02 truncation; the low four bits of the
  // second are the response code, so 0x85 carries 5, REFUSED.
  const Case cases[] = {
      {"query", message(0x01, 0x00, kName),
       DnsMessageHead{0x1234, false, false, 0, kTypeA, "ww.test"}},
      {"SERVFAIL answer to AAAA", message(0x81, 0x82, kName, kTypeAAAA),
       DnsMessageHead{0x1234, true, false, kRcodeServFail, kTypeAAAA, "ww.test"}},
      {"REFUSED answer", message(0x81, 0x85, kName),
       DnsMessageHead{0x1234, true, false, kRcodeRefused, kTypeA, "ww.test"}},
      {"truncated answer", message(0x83, 0x80, kName),
       DnsMessageHead{0x1234, true, true, 0, kTypeA, "ww.test"}},
      {"root name", message(0x81, 0x80, {0}), DnsMessageHead{0x1234, true, false, 0, kTypeA, ""}},
      {"shorter than a header", {0x12, 0x34, 0x81}, std::nullopt},
      {"no question", noQuestion, std::nullopt},
      {"type cut short", cut, std::nullopt},
      {"compressed name", message(0x81, 0x80, {0xc0, 0x0c}), std::nullopt},
      {"label over 63 bytes", message(0x81, 0x80, longLabel), std::nullopt},
      {"name over 255 bytes", message(0x81, 0x80, longName), std::nullopt},
      {"label runs past the end", message(0x81, 0x80, {9, 'a'}), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<DnsMessageHead> got = ReadDnsMessageHead(c.bytes);
    // Stops the test on a mismatch, so below this line either both hold a value or neither does.
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (!got) continue;
    EXPECT_EQ(got->id, c.want->id);
    EXPECT_EQ(got->response, c.want->response);
    EXPECT_EQ(got->truncated, c.want->truncated);
    EXPECT_EQ(got->rcode, c.want->rcode);
    EXPECT_EQ(got->qtype, c.want->qtype);
    EXPECT_EQ(got->qname, c.want->qname);
  }
}

}  // namespace
}  // namespace kavrilo::platform
