/*
 * Feeds complete ping outputs to parsePingOutput and compares the record it returns. The first
 * test covers the summary: packet counts, loss and latencies in the English and Portuguese
 * wordings, and the outputs that must be refused. The second covers what ping reported as errors
 * and duplicates, and the third the limits on the error list. The parser works on text alone, so
 * no runner or network is needed, and a new wording is covered by adding one more row to a table.
 */
#include "nethealth/ping_parser.h"

#include <gtest/gtest.h>

#include <string>

namespace kavrilo::nethealth {
namespace {

using std::chrono::nanoseconds;

// The whole message is compared, so it must stay equal to the parser's text, accents included.
constexpr const char* kNoSummary =
    "[Ping Parser Unix] não foi possível parsear as estatísticas de pacotes (PT ou EN)";

// The packet line and the round-trip line are matched independently of each other, so a Portuguese
// packet line may be followed by an English round-trip line. Errors, Duplicates and ICMPErrors are
// not compared here, even in the cases whose output has them; the next test does that.
TEST(ParsePingOutputTest, SummaryLines) {
  struct Case {
    std::string name;
    std::string output;
    // Filled by position: target, sent, received, loss, then average, minimum, maximum and
    // deviation. The average comes first, unlike in ping's own line: "1.100/2.200/3.300/0.400" is
    // written here as 2200000, 1100000, 3300000, 400000. Values left off at the end stand for 0,
    // which is how the cases with total loss or without any times expect their latencies.
    PingResult want;
    std::string wantError;
  };
  const std::string target = "192.0.2.1";
  // Two kinds of bad input are told apart. Without a packet line the parse fails and only the
  // target is set; an extra that lacks its comma has the same effect, because "+3 errors 100%"
  // then fits neither the extras nor the loss. A single latency that does not read, such as
  // "1.2.3", becomes 0 while its neighbours keep their values and no error is given. In the case
  // with times taken from replies, counting the duplicate would make 9 ms the maximum.
  const Case cases[] = {
      {"BSD English",
       "PING 192.0.2.1 (192.0.2.1): 56 data bytes\n"
       "64 bytes from 192.0.2.1: icmp_seq=0 ttl=64 time=1.100 ms\n"
       "\n"
       "--- 192.0.2.1 ping statistics ---\n"
       "5 packets transmitted, 5 packets received, 0.0% packet loss\n"
       "round-trip min/avg/max/stddev = 1.100/2.200/3.300/0.400 ms\n",
       {target, 5, 5, 0, nanoseconds(2200000), nanoseconds(1100000), nanoseconds(3300000),
        nanoseconds(400000)},
       ""},
      {"Linux English",
       "PING 127.0.0.1 (127.0.0.1) 56(84) bytes of data.\n"
       "64 bytes from 127.0.0.1: icmp_seq=1 ttl=64 time=0.071 ms\n"
       "\n"
       "--- 127.0.0.1 ping statistics ---\n"
       "2 packets transmitted, 2 received, 0% packet loss, time 202ms\n"
       "rtt min/avg/max/mdev = 0.055/0.063/0.071/0.008 ms\n",
       {target, 2, 2, 0, nanoseconds(63000), nanoseconds(55000), nanoseconds(71000),
        nanoseconds(8000)},
       ""},
      {"Portuguese with decimal comma",
       "--- 192.0.2.1 estatísticas de ping ---\n"
       "10 pacotes transmitidos, 9 pacotes recebidos, 10,0% de perda de pacotes\n"
       "ida-e-volta min/média/max/stddev = 1.000/2.000/3.000/0.500 ms\n",
       {target, 10, 9, 10.0, nanoseconds(2000000), nanoseconds(1000000), nanoseconds(3000000),
        nanoseconds(500000)},
       ""},
      {"Portuguese, other round-trip wording",
       "4 pacotes transmitidos, 4 recebidos, 0% de perda de pacotes\n"
       "viagem ida/volta min/média/max/mdev = 0.500/0.600/0.700/0.100 ms\n",
       {target, 4, 4, 0, nanoseconds(600000), nanoseconds(500000), nanoseconds(700000),
        nanoseconds(100000)},
       ""},
      {"total loss ignores a round-trip line",
       "5 packets transmitted, 0 packets received, 100.0% packet loss\n"
       "round-trip min/avg/max/stddev = 1.000/2.000/3.000/0.400 ms\n",
       {target, 5, 0, 100},
       ""},
      {"summary without round-trip line",
       "3 packets transmitted, 1 received, 66.6667% packet loss\n",
       {target, 3, 1, 66.6667},
       ""},
      {"sub-nanosecond fractions are cut toward zero",
       "1 packets transmitted, 1 received, 0% packet loss\n"
       "rtt min/avg/max/mdev = 0.0005/1.9999999/1.9999999/0.0005 ms\n",
       {target, 1, 1, 0, nanoseconds(1999999), nanoseconds(500), nanoseconds(1999999),
        nanoseconds(500)},
       ""},
      // In floating point 1.001 * 1e6 is just below 1,001,000 and would cut to
      // 1,000,999; a value too large for a duration reads as 0.
      {"milliseconds convert exactly as printed",
       "1 packets transmitted, 1 received, 0% packet loss\n"
       "rtt min/avg/max/mdev = 1.001/1.003/99999999999999999.000/.007 ms\n",
       {target, 1, 1, 0, nanoseconds(1003000), nanoseconds(1001000), nanoseconds(0),
        nanoseconds(7000)},
       ""},
      {"number that does not read becomes 0",
       "2 packets transmitted, 2 received, 0% packet loss\n"
       "rtt min/avg/max/mdev = 1.2.3/2.000/3.000/0.100 ms\n",
       {target, 2, 2, 0, nanoseconds(2000000), nanoseconds(0), nanoseconds(3000000),
        nanoseconds(100000)},
       ""},
      {"name resolution failure", "ping: unknown host nowhere.invalid\n", {target}, kNoSummary},
      // Linux inserts "+N word," extras before the loss: an unreachable host
      // is still a summary with full loss, not an unparsed run.
      {"Linux summary with errors",
       "From 192.0.2.9 icmp_seq=1 Destination Host Unreachable\n"
       "--- 192.0.2.1 ping statistics ---\n"
       "5 packets transmitted, 0 received, +5 errors, 100% packet loss, time 4005ms\n",
       {target, 5, 0, 100},
       ""},
      {"Linux summary with duplicates",
       "4 packets transmitted, 4 received, +2 duplicates, 0% packet loss, time 3004ms\n"
       "rtt min/avg/max/mdev = 0.500/0.600/0.700/0.100 ms\n",
       {target, 4, 4, 0, nanoseconds(600000), nanoseconds(500000), nanoseconds(700000),
        nanoseconds(100000)},
       ""},
      {"Linux summary with several extras",
       "6 packets transmitted, 3 received, +1 duplicates, +1 corrupted, +2 errors, 50% packet "
       "loss, time 5006ms\n"
       "rtt min/avg/max/mdev = 1.000/2.000/3.000/0.500 ms\n",
       {target, 6, 3, 50, nanoseconds(2000000), nanoseconds(1000000), nanoseconds(3000000),
        nanoseconds(500000)},
       ""},
      {"Portuguese summary with errors",
       "3 pacotes transmitidos, 0 recebidos, +3 erros, 100% de perda de pacotes\n",
       {target, 3, 0, 100},
       ""},
      {"extra without its comma is not a summary",
       "3 packets transmitted, 0 received, +3 errors 100% packet loss\n",
       {target},
       kNoSummary},
      {"empty", "", {target}, kNoSummary},
      // iputils under a pt_BR locale, with a catalogue that leaves some of
      // the summary in English.
      {"Linux Portuguese, loss left in English",
       "PING 192.168.224.1 (192.168.224.1) 56(84) bytes de dados.\n"
       "64 bytes de 192.168.224.1: icmp_seq=1 ttl=64 tempo=0.276 ms\n"
       "\n"
       "--- 192.168.224.1 estatísticas de ping ---\n"
       "5 pacotes transmitidos, 5 recebidos, 0% packet loss, time 4074ms\n"
       "rtt min/avg/max/mdev = 0.215/0.276/0.341/0.045 ms\n",
       {target, 5, 5, 0, nanoseconds(276000), nanoseconds(215000), nanoseconds(341000),
        nanoseconds(45000)},
       ""},
      {"Linux Portuguese, full catalogue with decimal comma",
       "--- 192.0.2.1 estatísticas de ping ---\n"
       "3 pacotes transmitidos, 1 recebidos, 66,6667% perda de pacote, tempo 2003ms\n"
       "rtt min/avg/max/mdev = 1.500/1.500/1.500/0.000 ms\n",
       {target, 3, 1, 66.6667, nanoseconds(1500000), nanoseconds(1500000), nanoseconds(1500000),
        nanoseconds(0)},
       ""},
      {"Linux English loss with a decimal comma",
       "3 packets transmitted, 2 received, 33,3333% packet loss, time 2003ms\n"
       "rtt min/avg/max/mdev = 1.000/1.000/1.000/0.000 ms\n",
       {target, 3, 2, 33.3333, nanoseconds(1000000), nanoseconds(1000000), nanoseconds(1000000),
        nanoseconds(0)},
       ""},
      {"translated round-trip labels",
       "4 pacotes transmitidos, 4 recebidos, 0% perda de pacote, tempo 3004ms\n"
       "rtt mín/méd/máx/mdev = 0.215/0.276/0.341/0.045 ms\n",
       {target, 4, 4, 0, nanoseconds(276000), nanoseconds(215000), nanoseconds(341000),
        nanoseconds(45000)},
       ""},
      // No round-trip line in any wording: the replies give the figures,
      // the duplicate left out. Times 1, 2 and 3 ms: deviation sqrt(2/3) ms.
      {"round trips from the reply lines",
       "64 bytes de 192.0.2.1: icmp_seq=1 ttl=64 tempo=1.000 ms\n"
       "64 bytes de 192.0.2.1: icmp_seq=2 ttl=64 tempo=2.000 ms\n"
       "64 bytes de 192.0.2.1: icmp_seq=2 ttl=64 tempo=9.000 ms (DUP!)\n"
       "64 bytes de 192.0.2.1: icmp_seq=3 ttl=64 tempo=3.000 ms\n"
       "3 pacotes transmitidos, 3 recebidos, +1 duplicados, 0% perda de pacote\n",
       {target, 3, 3, 0, nanoseconds(2000000), nanoseconds(1000000), nanoseconds(3000000),
        nanoseconds(816496)},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [got, err] = parsePingOutput(c.output, target);
    // A successful parse is expected to have an empty message, so this one check serves both
    // outcomes. The fields below are compared after a failure as well, which proves that nothing
    // but the target was filled in.
    EXPECT_EQ(err.message(), c.wantError);
    EXPECT_EQ(got.Target, c.want.Target);
    EXPECT_EQ(got.PacketsSent, c.want.PacketsSent);
    EXPECT_EQ(got.PacketsRecv, c.want.PacketsRecv);
    // The loss is read from decimal text, after a comma has been turned into a point: "33,3333"
    // must equal 33.3333.
    EXPECT_DOUBLE_EQ(got.PacketLossPercent, c.want.PacketLossPercent);
    // Durations are compared exactly, to the nanosecond, with no tolerance. A conversion that
    // rounded would fail: 1.9999999 ms is 1999999.9 ns and must give 1999999.
    EXPECT_EQ(got.AvgLatency, c.want.AvgLatency);
    EXPECT_EQ(got.MinLatency, c.want.MinLatency);
    EXPECT_EQ(got.MaxLatency, c.want.MaxLatency);
    EXPECT_EQ(got.Jitter, c.want.Jitter);
  }
}

// What ping itself said went wrong: the summary's counts and who sent the
// ICMP errors, so a router that rejects the requests is told from silence.
TEST(ParsePingOutputTest, ErrorsDuplicatesAndTheirSenders) {
  struct Case {
    std::string name;
    std::string output;
    // Both numbers come from the extras in the summary, not from counting lines. The Portuguese
    // case wants 3 errors although its two error lines add up to a count of 2, and the BSD case
    // wants 0 although one error line is present.
    int64_t wantErrors, wantDuplicates;
    // std::nullopt means that the list is absent, which is what the parser gives when no error
    // line was found; an empty list would not match it.
    json::List<ICMPError> wantICMP;
  };
  const Case cases[] = {
      {"Linux host unreachable",
       "PING 10.1.1.1 (10.1.1.1) 56(84) bytes of data.\n"
       "From 10.200.23.2 icmp_seq=1 Destination Host Unreachable\n"
       "From 10.200.23.2 icmp_seq=2 Destination Host Unreachable\n"
       "From 10.200.23.3 icmp_seq=3 Destination Net Unreachable\n"
       "\n"
       "--- 10.1.1.1 ping statistics ---\n"
       "3 packets transmitted, 0 received, +3 errors, 100% packet loss, time 2041ms\n",
       3,
       0,
       {{{"10.200.23.2", "Destination Host Unreachable", 2},
         {"10.200.23.3", "Destination Net Unreachable", 1}}}},
      {"Linux Portuguese, sender by name and address",
       "De roteador.lan (192.168.0.1) icmp_seq=1 Host de destino inalcançável\n"
       "De 192.168.0.1 icmp_seq=2 Host de destino inalcançável\n"
       "5 pacotes transmitidos, 0 recebidos, +3 erros, 100% packet loss, time 4005ms\n",
       3,
       0,
       {{{"192.168.0.1", "Host de destino inalcançável", 2}}}},
      {"Linux time exceeded with a colon",
       "From 192.0.2.254: icmp_seq=1 Time to live exceeded\r\n"
       "1 packets transmitted, 0 received, +1 errors, 100% packet loss, time 0ms\r\n",
       1,
       0,
       {{{"192.0.2.254", "Time to live exceeded", 1}}}},
      {"BSD unreachable with its header dump",
       "PING 10.1.1.1 (10.1.1.1): 56 data bytes\n"
       "92 bytes from 10.200.23.2: Destination Host Unreachable\n"
       "Vr HL TOS  Len   ID Flg  off TTL Pro  cks      Src      Dst\n"
       " 4  5  00 5400 2a9b   0 0000  3f  01 6e1e 192.168.0.10  10.1.1.1\n"
       "64 bytes from 10.1.1.1: icmp_seq=1 ttl=63 time=1.000 ms\n"
       "2 packets transmitted, 1 packets received, 50.0% packet loss\n",
       0,
       0,
       {{{"10.200.23.2", "Destination Host Unreachable", 1}}}},
      {"Linux duplicates",
       "4 packets transmitted, 4 received, +98 duplicates, 0% packet loss, time 3004ms\n"
       "rtt min/avg/max/mdev = 0.500/0.600/0.700/0.100 ms\n",
       0, 98, std::nullopt},
      {"every extra at once",
       "6 packets transmitted, 3 received, +1 duplicates, +1 corrupted, +2 errors, 50% packet "
       "loss, time 5006ms\n",
       2, 1, std::nullopt},
      {"replies only",
       "64 bytes from 192.0.2.1: icmp_seq=1 ttl=64 time=0.071 ms\n"
       "1 packets transmitted, 1 received, 0% packet loss, time 0ms\n",
       0, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The target is the same for all cases, since it is only copied into the record and does not
    // affect which lines are read.
    const auto [got, err] = parsePingOutput(c.output, "10.1.1.1");
    EXPECT_FALSE(err) << err.message();
    EXPECT_EQ(got.Errors, c.wantErrors);
    EXPECT_EQ(got.Duplicates, c.wantDuplicates);
    // Must stop the test on a mismatch: after it, both lists are present or both absent, so the
    // check of one before the loop also covers the other.
    ASSERT_EQ(got.ICMPErrors.has_value(), c.wantICMP.has_value());
    if (!got.ICMPErrors) continue;
    ASSERT_EQ(got.ICMPErrors->size(), c.wantICMP->size());
    // Entries are compared by position, so the order in which senders were first seen is part of
    // what is tested.
    for (std::size_t i = 0; i < got.ICMPErrors->size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ((*got.ICMPErrors)[i].From, (*c.wantICMP)[i].From);
      EXPECT_EQ((*got.ICMPErrors)[i].Message, (*c.wantICMP)[i].Message);
      EXPECT_EQ((*got.ICMPErrors)[i].Count, (*c.wantICMP)[i].Count);
    }
  }
}

// Goes past both limits at once: 40 different senders against 16 entries, and texts of 300 bytes
// against 200. Output from a noisy network must not make the record grow without end.
TEST(ParsePingOutputTest, ErrorListIsBounded) {
  std::string output;
  // Each line has its own address, since equal senders with equal texts would merge into one entry
  // and never fill the list.
  for (int i = 0; i < 40; ++i) {
    output += "From 192.0.2." + std::to_string(i) + " icmp_seq=1 " + std::string(300, 'x') + "\n";
  }
  output += "40 packets transmitted, 0 received, +40 errors, 100% packet loss\n";
  const auto [got, err] = parsePingOutput(output, "192.0.2.200");
  ASSERT_TRUE(got.ICMPErrors.has_value());
  EXPECT_EQ(got.ICMPErrors->size(), 16u);
  // The text is plain ASCII, so the cut falls exactly on the limit; with multi-byte characters it
  // could be a little shorter.
  EXPECT_EQ(got.ICMPErrors->front().Message.size(), 200u);
  // The limit applies to the list only; the total still comes from the summary line.
  EXPECT_EQ(got.Errors, 40);
}

}  // namespace
}  // namespace kavrilo::nethealth
