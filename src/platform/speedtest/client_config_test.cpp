/*
 * Checks ParseClientConfig with a table of documents, one complete and the rest each broken in one
 * way. Every row runs through the same loop, which compares all the user's fields on success and
 * looks for part of the message on failure.
 */
#include "platform/speedtest/client_config.h"

#include <gtest/gtest.h>

namespace kavrilo::platform::speedtest {
namespace {

TEST(SpeedtestClientConfig, ReadsTheClientOrRefusesTheDocument) {
  struct Case {
    const char* name;
    std::string xml;
    std::string wantError;  // a part of the error; empty for success
  };
  // The &amp; in isp checks that attribute values arrive decoded, and the elements after client
  // check that the parser passes over what it does not read.
  const std::string complete = R"(<?xml version="1.0" encoding="UTF-8"?>
<settings><client ip="203.0.113.9" lat="-23.5505" lon="-46.6333" isp="Rede &amp; Cia"
 country="BR"/><server-config threadcount="4"/><download testlength="10"/>
<upload testlength="10"/></settings>)";
  // The rows cover each way out of the parser: text that is not XML, no client under settings, and
  // coordinates that are missing, malformed or out of range, such as 200.5 against a limit of 180.
  const Case cases[] = {
      {"complete", complete, ""},
      {"no client element", "<settings><server-config threadcount=\"4\"/></settings>",
       "no settings/client element"},
      {"client outside settings", "<other><client lat=\"1\" lon=\"2\"/></other>",
       "no settings/client element"},
      {"latitude not a number", R"(<settings><client lat="abc" lon="-46.6"/></settings>)",
       "client coordinates do not parse: lat \"abc\""},
      {"longitude out of range", R"(<settings><client lat="10" lon="200.5"/></settings>)",
       "do not parse"},
      {"coordinates missing", R"(<settings><client ip="1.2.3.4"/></settings>)", "do not parse"},
      {"trailing text after the number", R"(<settings><client lat="10x" lon="1"/></settings>)",
       "do not parse"},
      {"not XML", "{\"client\": {}}", "not XML"},
      {"truncated", "<settings><client ip=\"1.2", "not XML"},
      {"empty", "", "not XML"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto [user, err] = ParseClientConfig(c.xml);
    if (c.wantError.empty()) {
      ASSERT_FALSE(err) << err.message();
      EXPECT_EQ(user.IP, "203.0.113.9");
      EXPECT_EQ(user.Isp, "Rede & Cia");
      EXPECT_EQ(user.Country, "BR");
      EXPECT_EQ(user.Lat, "-23.5505");
      EXPECT_EQ(user.Lon, "-46.6333");
      EXPECT_DOUBLE_EQ(user.Latitude, -23.5505);
      EXPECT_DOUBLE_EQ(user.Longitude, -46.6333);
    } else {
      // ASSERT rather than EXPECT, since the next line reads the error's message.
      ASSERT_TRUE(err);
      EXPECT_NE(err.message().find(c.wantError), std::string::npos) << err.message();
    }
  }
}

}  // namespace
}  // namespace kavrilo::platform::speedtest
