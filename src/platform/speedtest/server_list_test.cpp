/*
 * Checks the server list and latency calculations against fixed inputs and known results. Most
 * tests walk a table of cases through one function; the list parser is also checked for the values
 * of single fields, and the sort for both order and distances.
 */
#include "platform/speedtest/server_list.h"

#include <gtest/gtest.h>

#include "platform/speedtest/client.h"
#include "platform/speedtest/latency_probe.h"

namespace kavrilo::platform::speedtest {
namespace {

using std::chrono::milliseconds;

TEST(SpeedtestServerList, ParsesUsableEntriesOrFails) {
  struct Case {
    const char* name;
    std::string json;
    std::vector<std::string> wantIDs;
    std::string wantError;
  };
  // A complete entry shared by several cases. Its "distance" and "preferred" members are not read
  // by the parser, so they also show that extra members do no harm.
  const std::string full =
      R"({"url":"http://a.example:8080/speedtest/upload.php","lat":"-23.5","lon":"-46.6",)"
      R"("distance":12,"name":"São Paulo","country":"Brazil","cc":"BR","sponsor":"A",)"
      R"("id":"101","host":"a.example:8080","preferred":0})";
  // An empty wantError marks a case that must succeed with exactly wantIDs, in listed order.
  // Otherwise wantError is a part of the expected message, and wantIDs is not looked at.
  const Case cases[] = {
      {"one complete entry", "[" + full + "]", {"101"}, ""},
      {"entries without an http url are left out",
       "[" + full + R"(,{"id":"102","host":"b:8080"},{"id":"103","url":"ftp://c/upload.php"}])",
       {"101"},
       ""},
      {"missing names and coordinates are kept",
       R"([{"url":"https://d/speedtest/upload.php","id":"104"}])",
       {"104"},
       ""},
      {"empty list", "[]", {}, "no usable test server"},
      {"only unusable entries", R"([{"id":"1"}])", {}, "no usable test server"},
      {"numbers written as strings, or texts as numbers",
       R"([{"url":"http://e/upload.php","id":7,"distance":"12","lat":-23.5,"lon":"-46.6"}])",
       {"7"},
       ""},
      {"unusable entries are skipped, not fatal",
       "[" + full +
           R"(,{"url":"http://f/upload.php","id":{"n":8}},{"url":["http://g/"]},"h",null,)"
           R"({"url":"http://i/upload.php","id":"9","name":true}])",
       {"101"},
       ""},
      {"only entries of the wrong kind",
       R"([{"url":"http://e/upload.php","id":[7]}, 3])",
       {},
       "no usable test server"},
      {"not a list", R"({"servers":[]})", {}, "expected array"},
      {"not JSON", "<html>", {}, "speedtest server list: json:"},
  };
  for (const Case& c : cases) {
    // Adds the case name to any failure reported inside the loop, which would otherwise not tell
    // which row broke.
    SCOPED_TRACE(c.name);
    auto [servers, err] = ParseServerList(c.json);
    if (!c.wantError.empty()) {
      // A failed ASSERT leaves the whole test, so the rows after it do not run; a failed EXPECT
      // lets them go on.
      ASSERT_TRUE(err);
      EXPECT_NE(err.message().find(c.wantError), std::string::npos) << err.message();
      continue;
    }
    ASSERT_FALSE(err) << err.message();
    std::vector<std::string> ids;
    for (const Server& s : servers) ids.push_back(s.ID);
    EXPECT_EQ(ids, c.wantIDs);
  }
  // The second entry has no id and a numeric latitude: it is kept, and the number -23.5 must come
  // out as the text "-23.5".
  auto [servers, err] =
      ParseServerList("[" + full + R"(,{"url":"http://x/upload.php","lat":-23.5}])");
  // Must stop the test on a mismatch, because the lines below index both servers.
  ASSERT_EQ(servers.size(), 2u);
  EXPECT_EQ(servers[1].Lat, "-23.5");
  EXPECT_EQ(servers[0].Name, "São Paulo");
  EXPECT_EQ(servers[0].Host, "a.example:8080");
  EXPECT_EQ(servers[0].Country, "Brazil");
  EXPECT_EQ(servers[0].URL, "http://a.example:8080/speedtest/upload.php");
}

TEST(SpeedtestServerList, SortsNearestFirstAndUnknownPositionsLast) {
  std::vector<Server> servers = {
      {.ID = "lisboa", .Lat = "38.72", .Lon = "-9.14"},
      {.ID = "unknown", .Lat = "", .Lon = "1"},
      {.ID = "saopaulo", .Lat = "-23.55", .Lon = "-46.63"},
      {.ID = "brasilia", .Lat = "-15.79", .Lon = "-47.88"},
  };
  // The position is in Brasília, so the expected order differs from the listed one and the second
  // entry has to move to the end.
  SortByDistance(servers, -15.78, -47.93);
  std::vector<std::string> order;
  for (const Server& s : servers) order.push_back(s.ID);
  EXPECT_EQ(order, (std::vector<std::string>{"brasilia", "saopaulo", "lisboa", "unknown"}));
  // The two positions differ by 0.01 degrees of latitude and 0.05 of longitude, which is between 5
  // and 6 km.
  EXPECT_LT(servers[0].Distance, 10);
  EXPECT_NEAR(servers[1].Distance, 873, 10);  // Brasília to São Paulo
  EXPECT_LT(servers[3].Distance, 0);
}

TEST(SpeedtestServerList, GreatCircleDistances) {
  struct Case {
    double lat1, lon1, lat2, lon2, wantKm;
  };
  // The expected values follow from a radius of 6371 km: half a circumference is pi * 6371 =
  // 20015.1, and one degree is 111.2. In the date line row the longitudes differ by -359 degrees,
  // yet the result must be that of a single degree.
  const Case cases[] = {
      {0, 0, 0, 0, 0},
      {0, 0, 0, 180, 20015.1},       // half the equator
      {90, 0, -90, 0, 20015.1},      // pole to pole
      {0, 179.5, 0, -179.5, 111.2},  // across the date line
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(GreatCircleKm(c.lat1, c.lon1, c.lat2, c.lon2), c.wantKm, 0.5);
  }
}

TEST(SpeedtestLatency, MeanAndJitterOfSamples) {
  struct Case {
    std::vector<milliseconds> samples;
    milliseconds wantMean, wantJitter;
  };
  // A single sample has a mean but no jitter, and equal samples have a jitter of zero. In the
  // third row the mean is 36 / 3 = 12 ms.
  const Case cases[] = {
      {{}, milliseconds(0), milliseconds(0)},
      {{milliseconds(12)}, milliseconds(12), milliseconds(0)},
      {{milliseconds(10), milliseconds(14), milliseconds(12)}, milliseconds(12), milliseconds(3)},
      {{milliseconds(20), milliseconds(20), milliseconds(20)}, milliseconds(20), milliseconds(0)},
  };
  for (const Case& c : cases) {
    // The table is written in milliseconds, and the range constructor converts each value to
    // base::Duration, which the functions take.
    std::vector<base::Duration> samples(c.samples.begin(), c.samples.end());
    EXPECT_EQ(MeanLatency(samples), c.wantMean);
    EXPECT_EQ(Jitter(samples), c.wantJitter);
  }
}

TEST(SpeedtestServerList, DirectoryOfATestServer) {
  // The result ends in a slash in every case. The slash inside the query "x=1/2" must not be taken
  // for the end of the directory, nor the "//" after the scheme when the URL has no path.
  const std::pair<std::string, std::string> cases[] = {
      {"http://h:8080/speedtest/upload.php", "http://h:8080/speedtest/"},
      {"http://h:8080/speedtest/upload.php?x=1/2", "http://h:8080/speedtest/"},
      {"https://h/upload.php", "https://h/"},
      {"http://h:8080", "http://h:8080/"},
  };
  for (const auto& [url, want] : cases) EXPECT_EQ(ServerDirectory(url), want) << url;
}

}  // namespace
}  // namespace kavrilo::platform::speedtest
