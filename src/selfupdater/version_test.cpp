/*
 * Table tests for ParseVersion and CompareVersions. The first table pairs a text with whether it
 * is accepted, the second pairs two versions with the sign of their comparison.
 */
#include "selfupdater/version.h"

#include <gtest/gtest.h>

namespace kavrilo::selfupdater {
namespace {

TEST(ParseVersion, AcceptedAndRefusedForms) {
  struct Case {
    std::string text;
    bool ok;
  };
  // "V1.0" fails because only a lower-case "v" is skipped, and the last text because its first
  // segment is above 18446744073709551615, the largest 64-bit value.
  const Case cases[] = {
      {"1.0.0", true},
      {"v1.2.3", true},
      {"1", true},
      {"1.2.3.4", true},
      {"1.2.0-rc.1", true},
      {"1.2rc1", true},
      {"1.0.0+build.5", true},
      {"1.0.0-beta+exp.sha", true},
      {"1.0.0-x-y", true},
      {"", false},
      {"abc", false},
      {"v", false},
      {"1.", false},
      {".1", false},
      {"1..2", false},
      {"1.0.0-", false},
      {"1.0.0+", false},
      {"1.0.0-a..b", false},
      {"1.0 ", false},
      {"V1.0", false},
      {"1.0_1", false},
      {"99999999999999999999.0", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto [v, err] = ParseVersion(c.text);
    EXPECT_EQ(!err, c.ok);
    if (err) {
      EXPECT_EQ(err.message(), "versão inválida: \"" + c.text + "\"");
    }
  }
}

TEST(CompareVersions, SemanticPrecedence) {
  struct Case {
    std::string a, b;
    int want;
  };
  // beta.2 comes before beta.11 because numeric identifiers compare as numbers; as text the order
  // would be reversed.
  const Case cases[] = {
      {"1.0.0", "1.0.0", 0},
      {"v1.0.0", "1.0.0", 0},
      {"1.2", "1.2.0", 0},
      {"1.0.0", "1.2.0", -1},
      {"1.10.0", "1.9.0", 1},
      {"2.0.0", "1.99.99", 1},
      {"1.0.0-rc.1", "1.0.0", -1},
      {"1.0.0-alpha", "1.0.0-alpha.1", -1},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta", -1},
      {"1.0.0-beta.2", "1.0.0-beta.11", -1},
      {"1.0.0-rc.1", "1.0.0-beta", 1},
      {"1.0.0+build.1", "1.0.0+build.2", 0},
      {"1.2rc1", "1.2.0", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a + " vs " + c.b);
    auto a = ParseVersion(c.a);
    auto b = ParseVersion(c.b);
    ASSERT_FALSE(a.error);
    ASSERT_FALSE(b.error);
    EXPECT_EQ(CompareVersions(a.value, b.value), c.want);
    // Swapping the operands must flip the sign. Negating `want` works because CompareVersions
    // returns exactly -1, 0 or 1.
    EXPECT_EQ(CompareVersions(b.value, a.value), -c.want);
  }
}

}  // namespace
}  // namespace kavrilo::selfupdater
