#include "netpeers/faulty_resolver.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kavrilo::netpeers {
namespace {

constexpr uint16_t kA = 1;
constexpr uint16_t kAAAA = 28;

// A query for `name` of `type` with id 0x1234 and recursion desired.
std::string Query(const std::string& name, uint16_t type) {
  std::string q = {'\x12', '\x34', '\x01', '\x00', '\x00', '\x01', 0, 0, 0, 0, 0, 0};
  std::size_t start = 0;
  while (start <= name.size()) {
    const auto dot = name.find('.', start);
    const std::string label = name.substr(start, dot == std::string::npos ? dot : dot - start);
    q.push_back(static_cast<char>(label.size()));
    q += label;
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  q.push_back(0);
  q += {static_cast<char>(type >> 8), static_cast<char>(type & 0xff), '\x00', '\x01'};
  return q;
}

int Rcode(const std::string& answer) { return static_cast<unsigned char>(answer[3]) & 0x0f; }
int AnswerCount(const std::string& answer) {
  return (static_cast<unsigned char>(answer[6]) << 8) | static_cast<unsigned char>(answer[7]);
}

FaultyResolver Resolver(ResolverFault fault) {
  return FaultyResolver(fault, {{"portal.example", {0xc6120a14}}});  // 198.18.10.20
}

TEST(FaultyResolver, EachFaultAnswersAsNamed) {
  struct Case {
    const char* name;
    ResolverFault fault;
    std::string query;
    std::optional<int> rcode;  // nothing: no answer at all
    int answers = 0;
  };
  const Case cases[] = {
      {"servfail", ResolverFault::kServfail, Query("portal.example", kA), 2},
      {"refused", ResolverFault::kRefused, Query("portal.example", kA), 5},
      {"silent", ResolverFault::kSilent, Query("portal.example", kA), std::nullopt},
      {"no-aaaa: A answered", ResolverFault::kNoAAAA, Query("portal.example", kA), 0, 1},
      {"no-aaaa: AAAA never", ResolverFault::kNoAAAA, Query("portal.example", kAAAA), std::nullopt},
      {"no-aaaa: any case", ResolverFault::kNoAAAA, Query("Portal.EXAMPLE", kA), 0, 1},
      {"unknown name", ResolverFault::kNoAAAA, Query("elsewhere.example", kA), 3},
      {"an answer is not a query", ResolverFault::kServfail,
       [] {
         std::string q = Query("portal.example", kA);
         q[2] = '\x81';
         return q;
       }(),
       std::nullopt},
      {"cut short", ResolverFault::kServfail, Query("portal.example", kA).substr(0, 15),
       std::nullopt},
      {"no question", ResolverFault::kServfail, Query("portal.example", kA).substr(0, 12),
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaultyResolver resolver = Resolver(c.fault);
    const auto answer = resolver.Answer(c.query, "peer:1");
    ASSERT_EQ(answer.has_value(), c.rcode.has_value());
    if (!answer) continue;
    EXPECT_EQ(answer->substr(0, 2), "\x12\x34");                       // the query's id
    EXPECT_EQ(static_cast<unsigned char>((*answer)[2]) & 0x81, 0x81);  // an answer, RD kept
    EXPECT_EQ(Rcode(*answer), *c.rcode);
    EXPECT_EQ(AnswerCount(*answer), c.answers);
    if (c.answers == 1) {
      EXPECT_EQ(answer->substr(answer->size() - 4), "\xc6\x12\x0a\x14");
    }
  }
}

// The first datagram of a query is ignored and its retransmission answered;
// another sender's, or another type's, first datagram is ignored in its turn.
TEST(FaultyResolver, DropFirstAnswersTheRetransmission) {
  FaultyResolver resolver = Resolver(ResolverFault::kDropFirst);
  const std::string a = Query("portal.example", kA);
  EXPECT_FALSE(resolver.Answer(a, "peer:1"));
  EXPECT_FALSE(resolver.Answer(a, "peer:2"));
  EXPECT_FALSE(resolver.Answer(Query("portal.example", kAAAA), "peer:1"));
  const auto answer = resolver.Answer(a, "peer:1");
  ASSERT_TRUE(answer);
  EXPECT_EQ(AnswerCount(*answer), 1);
  EXPECT_FALSE(resolver.Answer(a, "peer:1")) << "a new query after the answer is dropped again";
}

}  // namespace
}  // namespace kavrilo::netpeers
