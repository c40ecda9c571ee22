#include "base/random.h"

#include <gtest/gtest.h>

#include <regex>

namespace kavrilo::base {
namespace {

TEST(RandomHex, SessionIdentifierShape) {
  auto [first, err] = RandomHex(16);
  ASSERT_FALSE(err) << err.message();
  EXPECT_TRUE(std::regex_match(first, std::regex("[0-9a-f]{32}"))) << first;
  // 128 random bits never repeat in practice.
  EXPECT_NE(RandomHex(16).value, first);
}

TEST(RandomHex, LengthFollowsByteCount) {
  for (std::size_t bytes : {0u, 1u, 100u, 70000u}) {
    SCOPED_TRACE(bytes);
    auto [hex, err] = RandomHex(bytes);
    ASSERT_FALSE(err);
    EXPECT_EQ(hex.size(), 2 * bytes);
  }
}

TEST(FillRandom, FillsTheWholeBuffer) {
  // A 64 KiB buffer of zeros staying zero over its last kilobyte would mean
  // a short read went unnoticed.
  std::vector<unsigned char> buffer(65536, 0);
  ASSERT_FALSE(FillRandom(buffer));
  int nonZero = 0;
  for (std::size_t i = buffer.size() - 1024; i < buffer.size(); ++i) nonZero += buffer[i] != 0;
  EXPECT_GT(nonZero, 0);
}

}  // namespace
}  // namespace kavrilo::base
