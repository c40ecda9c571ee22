/*
 * Parses one text that mixes the quoting styles with lines to be skipped, then compares the map
 * with the expected pairs.
 */
#include "platform/hostmetrics/linux/os_release.h"

#include <gtest/gtest.h>

#include <string>

namespace kavrilo::platform {
namespace {

TEST(ParseOsReleaseTest, ReadsAssignments) {
  const auto values = parseOsRelease(
      "# comment line\n"
      "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"
      "VERSION_ID=\"12\"\n"
      "ID=debian\n"
      "\n"
      "NAME='Single Quoted'\n"
      "VARIANT=\"Says \\\"hi\\\" and \\\\ \"\n"
      "not an assignment\n"
      "  ID_LIKE=ubuntu  \n");
  struct Case {
    std::string key, want;
  };
  const Case cases[] = {
      {"PRETTY_NAME", "Debian GNU/Linux 12 (bookworm)"},
      {"VERSION_ID", "12"},
      {"ID", "debian"},
      {"NAME", "Single Quoted"},
      {"VARIANT", "Says \"hi\" and \\ "},
      {"ID_LIKE", "ubuntu"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // Ends the test on a missing key, for which at() would throw.
    ASSERT_TRUE(values.contains(c.key));
    EXPECT_EQ(values.at(c.key), c.want);
  }
  // Shows that the comment, the blank line and the line without '=' added no entries.
  EXPECT_EQ(values.size(), std::size(cases));
}

}  // namespace
}  // namespace kavrilo::platform
