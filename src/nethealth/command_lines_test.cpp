/*
 * Checks the exact shown text and argument list of both tools, so a changed flag, value or order
 * fails here.
 */
#include "nethealth/command_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kavrilo::nethealth {
namespace {

TEST(CommandLinesTest, ShownFormsAndArguments) {
  EXPECT_EQ(probePing().shown, "ping -c <count> -i 0.4");
  EXPECT_EQ(ShownWithCount(probePing(), 100), "ping -c 100 -i 0.4");
  EXPECT_EQ(probePing().Args("10.1.1.1", 5),
            (std::vector<std::string>{"-c", "5", "-i", "0.4", "10.1.1.1"}));

  EXPECT_EQ(probeTraceroute().shown, "traceroute -w 1 -q 3 -n -m 20");
  // traceroute has no count among its pairs, so the 100 leaves no trace.
  EXPECT_EQ(ShownWithCount(probeTraceroute(), 100), "traceroute -w 1 -q 3 -n -m 20");
  // "-m" directly follows "-n": the empty value adds no argument.
  EXPECT_EQ(probeTraceroute().Args("192.0.2.7"),
            (std::vector<std::string>{"-w", "1", "-q", "3", "-n", "-m", "20", "192.0.2.7"}));
}

}  // namespace
}  // namespace kavrilo::nethealth
