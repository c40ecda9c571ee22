#include "analysis/dns_comparison.h"

#include <gtest/gtest.h>

#include <vector>

namespace kavrilo::analysis {
namespace {

nethealth::DNSQueryResult answer(std::string domain, std::string server,
                                 std::vector<std::string> addresses) {
  return {.Domain = std::move(domain), .Server = std::move(server), .Addresses = addresses};
}

// The non-empty Error makes compareDNSAnswers pass over the result, but only after a system lookup
// has been marked as asked.
nethealth::DNSQueryResult failure(std::string domain, std::string server) {
  return {.Domain = std::move(domain), .Server = std::move(server), .Error = "NXDOMAIN"};
}

TEST(CompareDNSAnswers, TellsSplitHorizonFaultsApart) {
  const std::string name = "portal.intra.example";
  struct Case {
    const char* name;
    std::vector<nethealth::DNSQueryResult> queries;
    std::string_view connectivity;
    // In domain order, the order the comparisons come back in, not the order of the queries.
    std::vector<std::string> verdicts;
    std::string_view grade;
  };
  const Case cases[] = {
      {"same answer, any order and spelling",
       {answer(name, "192.168.0.1", {"10.1.30.10", "::1"}),
        answer(name, "10.1.1.2", {"0::1", "10.1.30.10"})},
       report::kStatusReachable,
       {"igual"},
       report::kStatusGood},
      {"system resolver does not know the internal name",
       {failure(name, "192.168.0.1"), answer(name, "10.1.1.2", {"10.1.30.10"})},
       report::kStatusReachable,
       {"ausente"},
       report::kStatusWarning},
      {"system resolver gives the public face of a split name",
       {answer(name, "192.168.0.1", {"198.18.10.20"}), answer(name, "10.1.1.100", {"10.1.30.10"})},
       report::kStatusReachable,
       {"publica"},
       report::kStatusWarning},
      {"another private address",
       {answer(name, "192.168.0.1", {"10.9.9.9"}), answer(name, "10.1.1.2", {"10.1.30.10"})},
       report::kStatusReachable,
       {"diferente"},
       report::kStatusWarning},
      {"public resolvers are not the system's",
       {answer(name, "8.8.8.8", {"198.18.10.20"}), answer(name, "10.1.1.2", {"10.1.30.10"})},
       report::kStatusReachable,
       {},
       report::kStatusInfo},
      {"state network unreachable",
       {answer(name, "192.168.0.1", {"198.18.10.20"}), answer(name, "10.1.1.2", {"10.1.30.10"})},
       report::kStatusUnreachable,
       {},
       report::kStatusInfo},
      {"state resolvers gave nothing to compare with",
       {answer(name, "192.168.0.1", {"198.18.10.20"}), failure(name, "10.1.1.2")},
       report::kStatusReachable,
       {},
       report::kStatusInfo},
      {"names come back in name order",
       {answer("b.example", "192.168.0.1", {"1.2.3.4"}),
        answer("b.example", "10.1.1.2", {"1.2.3.4"}),
        answer("a.example", "192.168.0.1", {"5.6.7.8"}),
        answer("a.example", "10.1.1.2", {"5.6.7.9"})},
       report::kStatusReachable,
       {"diferente", "igual"},
       report::kStatusWarning},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DNSComparison got = compareDNSAnswers(c.queries, std::string(c.connectivity));
    std::vector<std::string> verdicts;
    // The list may be unset when compareDNSAnswers returned early; that counts here as no
    // verdicts, the same as an empty list.
    if (got.comparisons) {
      for (const auto& comparison : *got.comparisons) verdicts.push_back(comparison.Verdict);
    }
    EXPECT_EQ(verdicts, c.verdicts);
    EXPECT_EQ(got.grade, c.grade);
  }
}

}  // namespace
}  // namespace kavrilo::analysis
