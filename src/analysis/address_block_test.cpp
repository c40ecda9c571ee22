/*
 * Checks address parsing, block containment and canonical text through tables of literal cases.
 * Containment cases sit on both sides of prefix boundaries, rejected texts cover the ways an
 * address or a block can be malformed, and the text cases parse an address and format it again, so
 * a mistake in either direction shows up there. A scoped trace names the failing row.
 */
#include "analysis/address_block.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kavrilo::analysis {
namespace {

TEST(AddressBlock, ContainmentByPrefixArithmetic) {
  struct Case {
    std::string block, address;
    bool contained;
  };
  const Case cases[] = {
      {"10.0.0.0/8", "10.255.1.2", true},
      {"10.0.0.0/8", "11.0.0.1", false},
      {"172.16.0.0/12", "172.31.255.255", true},
      {"172.16.0.0/12", "172.32.0.1", false},
      {"10.254.253.0/24", "10.254.253.77", true},
      {"10.254.253.0/24", "10.254.254.1", false},
      // Bits past the prefix are ignored, not an error.
      {"10.1.2.3/8", "10.9.9.9", true},
      {"0.0.0.0/0", "203.0.113.5", true},
      {"198.18.0.0/18", "198.18.63.255", true},
      {"198.18.0.0/18", "198.18.64.0", false},
      {"10.0.0.1/32", "10.0.0.1", true},
      {"10.0.0.1/32", "10.0.0.2", false},
      {"2001:db8::/32", "2001:db8:ffff::1", true},
      {"2001:db8::/33", "2001:db8:8000::1", false},
      // Families never mix, not even through an IPv4-mapped address.
      {"10.0.0.0/8", "::ffff:10.1.1.1", false},
      {"::/0", "10.1.1.1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.block + " " + c.address);
    auto block = ParseAddressBlock(c.block);
    // The fatal form is needed because the block is dereferenced next; it ends the whole test, so
    // later rows don't run.
    ASSERT_TRUE(block);
    EXPECT_EQ(LiesIn(c.address, *block), c.contained);
  }
}

TEST(AddressBlock, RejectsWhatIsNotAnAddressOrBlock) {
  // The explicit length of 10 keeps the null and the x after it in the string; without it the text
  // would end at the null and be a valid address.
  const std::vector<std::string> notAddresses = {
      "", "10", "10.1", "10.1.1", "256.1.1.1", "010.1.1.1", " 10.1.1.1", "10.1.1.1 ",
      "fe80::1%eth0", "default", "10.1.1.1/24", std::string("10.1.1.1\0x", 10), "10.1.1.1.",
      "1.2.3.4.5", "1..2.3",
      // IPv6: a lone leading or trailing colon, two "::", a "::" standing for
      // no group, too many groups or digits, a misplaced or short IPv4 tail.
      ":1::", "1::2:", "1::2::3", ":::", "1:2:3:4:5:6:7::8", "1:2:3:4:5:6:7:8:9", "1:2:3:4:5:6:7",
      "12345::", "::g", "1:2:3:4:5:6:7:1.2.3.4", "::1.2.3", "::1.2.3.4:5", "::01.2.3.4",
      "1.2.3.4::"};
  for (const std::string& text : notAddresses) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ParseIPAddress(text));
  }
  // The limit depends on the family: /33 is too long for IPv4's 32 bits and /129 for IPv6's 128.
  // In "10/8" the length is fine but the address is short.
  for (const std::string text :
       {"10.0.0.0", "10.0.0.0/", "10.0.0.0/33", "10.0.0.0/-1", "10.0.0.0/+8", "10.0.0.0/08",
        "10.0.0.0/8x", "10/8", "::/129", "/8"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ParseAddressBlock(text));
  }
  // The block is valid here, so a false result can come only from the address text.
  auto block = ParseAddressBlock("10.0.0.0/8");
  ASSERT_TRUE(block);
  EXPECT_FALSE(LiesIn("not an address", *block));
}

TEST(AddressBlock, CanonicalText) {
  struct Case {
    std::string written, canonical;
  };
  const Case cases[] = {
      {"10.254.253.5", "10.254.253.5"},
      {"0.0.0.0", "0.0.0.0"},
      {"2001:0DB8:0000:0000:0000:0000:0000:0001", "2001:db8::1"},
      {"::", "::"},
      {"::1", "::1"},
      {"1::", "1::"},
      {"1:2:3:4:5:6:7::", "1:2:3:4:5:6:7:0"},  // a lone zero group is written out
      {"1:0:0:2:0:0:0:3", "1:0:0:2::3"},       // the longest run of zeros
      {"1:0:0:2:0:0:3:4", "1::2:0:0:3:4"},     // the first of equal runs
      {"1:2:3:4:5:6:1.2.3.4", "1:2:3:4:5:6:102:304"},
      {"::ffff:10.1.2.3", "::ffff:10.1.2.3"},
      {"::FFFF:a01:203", "::ffff:10.1.2.3"},
      {"::10.1.2.3", "::10.1.2.3"},
      {"::1:10.1.2.3", "::1:a01:203"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    const std::optional<IPAddress> address = ParseIPAddress(c.written);
    ASSERT_TRUE(address);
    EXPECT_EQ(CanonicalText(*address), c.canonical);
  }
}

}  // namespace
}  // namespace kavrilo::analysis
