/*
 * Feeds literal traceroute text to parseTracerouteOutput and compares what comes back with tables
 * of expected hops. One table holds whole outputs and checks the fields of each hop and the error
 * text, a second holds single hop lines and checks the probes inside them, and a plain list of
 * lines checks that no hop comes out. The cases share nothing but the expected error message, so a
 * new one is just another table row.
 */
#include "nethealth/traceroute_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kavrilo::nethealth {
namespace {

using std::chrono::nanoseconds;

// Compared with the parser's message as a whole, so any change of wording, accents or punctuation
// there has to be made here too.
constexpr const char* kUnknownFormat =
    "[Traceroute Parser Unix] nenhum salto válido foi encontrado (formato desconhecido?)";

// Covers the path from whole output to hops. The expected hops give four fields and leave Probes
// out, which is why the fields are compared one by one below; EveryProbeOfAHop looks at the
// probes.
TEST(ParseTracerouteOutputTest, HopLines) {
  struct Case {
    std::string name;
    std::string output;
    std::vector<TraceHop> want;
    // Empty when the parse is to succeed, since the message is compared in every case.
    std::string wantError;
  };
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
      {"a hop whose first probes went unanswered is kept",
       " 1  192.168.0.1  0.900 ms\n"
       " 4  * 10.1.1.1  53.319 ms  53.331 ms\n"
       " 5  * * 10.250.1.1  0.005 ms\n",
       {{1, "192.168.0.1", nanoseconds(900000), true},
        {4, "10.1.1.1", nanoseconds(53319000), true},
        {5, "10.250.1.1", nanoseconds(5000), true}},
       ""},
      {"a flagged hop is not a success",
       "18  10.200.1.1  58.100 ms  58.200 ms  58.300 ms\n"
       "19  10.200.23.2  59.229 ms !H  59.301 ms !H  *\n",
       {{18, "10.200.1.1", nanoseconds(58100000), true},
        {19, "10.200.23.2", nanoseconds(59229000), false}},
       ""},
      {"empty", "", {}, ""},
      {"blank lines only", "\n  \n\t\n", {}, ""},
      {"unknown format", "traceroute: unknown host nowhere.invalid\n", {}, kUnknownFormat},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [got, err] = parseTracerouteOutput(c.output);
    EXPECT_EQ(err.message(), c.wantError);
    // Stops the test when the counts differ, because the loop below indexes both vectors with the
    // same i.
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

// Every probe of a hop, with its responder, its time and traceroute's mark,
// in the forms Linux and BSD traceroute print them.
TEST(ParseTracerouteOutputTest, EveryProbeOfAHop) {
  struct Case {
    std::string name;
    // One hop line without a newline at its end, so these cases also cover a last line that is not
    // terminated.
    std::string line;
    // Stated apart from the flags because a flag alone does not decide it: a bare "!" is kept in
    // Flag, yet the hop remains a success.
    bool wantSuccess;
    // In printed order; an empty {} is a "*" probe.
    std::vector<TraceProbe> wantProbes;
  };
  const Case cases[] = {
      {"three answers",
       " 1  192.168.0.1  1.234 ms  1.100 ms  1.050 ms",
       true,
       {{"192.168.0.1", nanoseconds(1234000), ""},
        {"192.168.0.1", nanoseconds(1100000), ""},
        {"192.168.0.1", nanoseconds(1050000), ""}}},
      {"silent", " 2  * * *", false, {{}, {}, {}}},
      {"first probe lost",
       " 4  * 10.1.1.1  53.319 ms  53.331 ms",
       true,
       {{}, {"10.1.1.1", nanoseconds(53319000), ""}, {"10.1.1.1", nanoseconds(53331000), ""}}},
      {"two responders",
       " 3  198.51.100.1  12.5 ms  198.51.100.7  11.0 ms *",
       true,
       {{"198.51.100.1", nanoseconds(12500000), ""},
        {"198.51.100.7", nanoseconds(11000000), ""},
        {}}},
      {"host unreachable",
       "19  10.200.23.2  59.229 ms !H",
       false,
       {{"10.200.23.2", nanoseconds(59229000), "!H"}}},
      {"each mark kept",
       " 7  10.0.0.1  1.0 ms !N  10.0.0.1  2.0 ms !X  3.0 ms !F-1400",
       false,
       {{"10.0.0.1", nanoseconds(1000000), "!N"},
        {"10.0.0.1", nanoseconds(2000000), "!X"},
        {"10.0.0.1", nanoseconds(3000000), "!F-1400"}}},
      {"other codes",
       " 8  10.0.0.1  1.0 ms !<10>  1.5 ms !S  2.0 ms !P",
       false,
       {{"10.0.0.1", nanoseconds(1000000), "!<10>"},
        {"10.0.0.1", nanoseconds(1500000), "!S"},
        {"10.0.0.1", nanoseconds(2000000), "!P"}}},
      {"one refused probe among answers",
       " 6  10.0.0.1  1.0 ms  1.1 ms  1.2 ms !H",
       false,
       {{"10.0.0.1", nanoseconds(1000000), ""},
        {"10.0.0.1", nanoseconds(1100000), ""},
        {"10.0.0.1", nanoseconds(1200000), "!H"}}},
      {"low TTL mark is no refusal",
       " 9  10.0.0.1  1.0 ms !",
       true,
       {{"10.0.0.1", nanoseconds(1000000), "!"}}},
      {"name and address, time without blank",
       " 1  gw.lan (192.168.0.1)  0.5ms  0.6ms",
       true,
       {{"192.168.0.1", nanoseconds(500000), ""}, {"192.168.0.1", nanoseconds(600000), ""}}},
      {"IPv6 responder",
       " 2  2001:db8::1  3.0 ms",
       true,
       {{"2001:db8::1", nanoseconds(3000000), ""}}},
      {"reading stops at an unknown word",
       " 3  10.0.0.1  1.0 ms  oops  2.0 ms",
       true,
       {{"10.0.0.1", nanoseconds(1000000), ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [hops, err] = parseTracerouteOutput(c.line);
    // Guards the hops[0] accesses below and prints the parser's message if no hop was found.
    ASSERT_EQ(hops.size(), 1u) << err.message();
    EXPECT_EQ(hops[0].Success, c.wantSuccess);
    // Probes is optional, so it must hold a value before it is dereferenced; even an all-silent
    // hop is expected to have one.
    ASSERT_TRUE(hops[0].Probes.has_value());
    ASSERT_EQ(hops[0].Probes->size(), c.wantProbes.size());
    for (std::size_t i = 0; i < c.wantProbes.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ((*hops[0].Probes)[i].Address, c.wantProbes[i].Address);
      EXPECT_EQ((*hops[0].Probes)[i].Latency, c.wantProbes[i].Latency);
      EXPECT_EQ((*hops[0].Probes)[i].Flag, c.wantProbes[i].Flag);
    }
  }
}

// Each line is parsed as a complete output. As none is blank and none gives a hop, each must end
// in an error, where blank output would not.
TEST(ParseTracerouteOutputTest, LinesThatAreNoHop) {
  for (const char* line : {
           "traceroute to 203.0.113.9 (203.0.113.9), 20 hops max, 60 byte packets",
           "    198.51.100.2  14.0 ms",  // a second responder on its own line
           " 5  1.5 ms",                 // a time without a responder
           " 6  !H",                     // a mark without a probe
           "12",
       }) {
    SCOPED_TRACE(line);
    const auto [hops, err] = parseTracerouteOutput(line);
    EXPECT_TRUE(hops.empty());
    // Only the presence of an error matters here; its text is checked in HopLines.
    EXPECT_TRUE(err);
  }
}

}  // namespace
}  // namespace kavrilo::nethealth
