/*
 * Feeds whole traceroute outputs to parseTracerouteOutput and compares the hops, field by field,
 * and the error text with a table.
 */
#include "nethealth/traceroute_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kavrilo::nethealth {
namespace {

using std::chrono::nanoseconds;

constexpr const char* kUnknownFormat =
    "[Traceroute Parser Unix] nenhum salto válido foi encontrado (formato desconhecido?)";

TEST(ParseTracerouteOutputTest, HopLines) {
  struct Case {
    std::string name;
    std::string output;
    std::vector<TraceHop> want;
    std::string wantError;
  };
  // In the first case the header has no leading number, and in the indented line the digits 198
  // are followed by a dot instead of a space, so neither gives a hop. Hop 10 counts by its first
  // time: 30.000 ms is 30000000 ns. In the late-probe case, hop 2 has an asterisk where the
  // answered pattern wants an address, and only one where the silent pattern wants three.
  const Case cases[] = {
      {"answered and silent hops in order",
       "traceroute to 203.0.113.9 (203.0.113.9), 20 hops max, 60 byte packets\n"
       " 1  192.168.0.1  1.234 ms  1.100 ms  1.050 ms\n"
       " 2  * * *\n"
       " 3  198.51.100.1  12.5 ms  11.0 ms  13.0 ms\n"
       "    198.51.100.2  14.0 ms\n"
       "10  203.0.113.9  30.000 ms *  29.5 ms\n",
       {{1, "192.168.0.1", nanoseconds(1234000), true},
        {2, "", nanoseconds(0), false},
        {3, "198.51.100.1", nanoseconds(12500000), true},
        {10, "203.0.113.9", nanoseconds(30000000), true}},
       ""},
      {"all silent",
       "traceroute to 203.0.113.9 (203.0.113.9), 20 hops max, 52 byte packets\n"
       " 1  * * *\n"
       " 2  * * *\n"
       " 3  * * *\n",
       {{1, "", {}, false}, {2, "", {}, false}, {3, "", {}, false}},
       ""},
      {"first probe late: no hop for that line",
       " 1  192.168.0.1  0.900 ms\n"
       " 2  * 198.51.100.1  12.0 ms  11.0 ms\n"
       " 3  * * 203.0.113.9  20.0 ms\n",
       {{1, "192.168.0.1", nanoseconds(900000), true}},
       ""},
      {"empty", "", {}, ""},
      {"blank lines only", "\n  \n\t\n", {}, ""},
      {"unknown format", "traceroute: unknown host nowhere.invalid\n", {}, kUnknownFormat},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [got, err] = parseTracerouteOutput(c.output);
    // A success has an empty message, so an empty wantError also checks that no error text was
    // set.
    EXPECT_EQ(err.message(), c.wantError);
    // Stops here on a different count, since the loop indexes want by got's size.
    ASSERT_EQ(got.size(), c.want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(got[i].TTL, c.want[i].TTL);
      EXPECT_EQ(got[i].Address, c.want[i].Address);
      EXPECT_EQ(got[i].Latency, c.want[i].Latency);
      EXPECT_EQ(got[i].Success, c.want[i].Success);
    }
  }
}

}  // namespace
}  // namespace kavrilo::nethealth
