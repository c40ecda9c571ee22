/*
 * Checks how RunDNSQueryTest turns a lookup's answer into its record, with a lambda in place of
 * the real resolver, so no network is used. Each case supplies the answer, and the same fields are
 * compared whether the lookup succeeded or failed.
 */
#include "nethealth/dns_query.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace kavrilo::nethealth {
namespace {

using namespace std::chrono_literals;

TEST(RunDNSQueryTestTest, RecordOfOneLookup) {
  struct Case {
    std::string name;
    platform::LookupResult answer;
    // A failed lookup wants std::nullopt, an absent list rather than an empty one.
    json::List<std::string> wantAddresses;
    std::string wantError;
  };
  const Case cases[] = {
      {"answered",
       {{"192.0.2.10", "2001:db8::10"}, {}, 12ms},
       {{"192.0.2.10", "2001:db8::10"}},
       ""},
      {"failed",
       {{}, base::Error("lookup x.test on 192.0.2.53:53: Domain name not found"), 3ms},
       std::nullopt,
       "lookup x.test on 192.0.2.53:53: Domain name not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // What the lookup was asked. Both arguments are strings, so passing them in the wrong order
    // would compile and show up only here.
    std::string askedDomain, askedServer;
    const DNSQueryResult got = RunDNSQueryTest(
        [&](const std::string& domain, const std::string& server) {
          askedDomain = domain;
          askedServer = server;
          return c.answer;
        },
        "x.test", "192.0.2.53");
    EXPECT_EQ(askedDomain, "x.test");
    EXPECT_EQ(askedServer, "192.0.2.53");
    EXPECT_EQ(got.Domain, "x.test");
    EXPECT_EQ(got.Server, "192.0.2.53");
    EXPECT_EQ(got.LookupTime, c.answer.elapsed);
    EXPECT_EQ(got.Addresses, c.wantAddresses);
    EXPECT_EQ(got.Error, c.wantError);
  }
}

}  // namespace
}  // namespace kavrilo::nethealth
