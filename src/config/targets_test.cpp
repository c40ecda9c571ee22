#include "config/targets.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "config/deployment.h"

namespace kavrilo::config {
namespace {

TEST(Targets, OnlyTheFirstQuickHealthEntryIsTheSanityCheck) {
  auto endpoints = AppHealthEndpoints();
  ASSERT_EQ(endpoints.size(), 25u);
  EXPECT_TRUE(endpoints[0].SanityCheck);
  EXPECT_TRUE(std::none_of(endpoints.begin() + 1, endpoints.end(),
                           [](const EndpointConfig& e) { return e.SanityCheck; }));
  // Recognised by the whole URL, byte for byte.
  EXPECT_TRUE(IsSanityCheckURL(endpoints[0].URL));
  EXPECT_FALSE(IsSanityCheckURL(endpoints[0].URL + "/"));
  EXPECT_FALSE(IsSanityCheckURL(""));
  // Entry 14 is the one plain-HTTP service; every other entry uses TLS.
  for (size_t i = 0; i < endpoints.size(); ++i) {
    SCOPED_TRACE(endpoints[i].URL);
    // The index counts from zero, so entry 14 is i == 13.
    EXPECT_EQ(endpoints[i].URL.starts_with("http://"), i == 13);
  }
}

TEST(Targets, DeepHealthEndpointsShareTheActuatorAnswer) {
  auto settings = DeepHealthSettings("https://server");
  ASSERT_EQ(settings.Endpoints.size(), 9u);
  // {"status":"alive"} is 18 characters long; an added space or escape would change the count.
  EXPECT_EQ(settings.Endpoints[0].ExpectedString.size(), 18u);
  // Index 8 is the portal login page, so both tables must probe the same URL.
  EXPECT_EQ(settings.Endpoints[1].URL, AppHealthEndpoints()[8].URL);
  for (size_t i = 2; i < settings.Endpoints.size(); ++i) {
    SCOPED_TRACE(settings.Endpoints[i].URL);
    EXPECT_TRUE(settings.Endpoints[i].URL.ends_with("/actuator/health"));
    EXPECT_EQ(settings.Endpoints[i].ExpectedString,
              R"({"status":"UP","groups":["liveness","readiness"]})");
  }
}

TEST(Targets, StateNetworkTargetsAreTheTenDotOnes) {
  auto targets = NetworkHealthTargets(kDefaultServerAPI);
  auto state = std::count_if(targets.PingTargets.begin(), targets.PingTargets.end(),
                             [](const std::string& t) { return t.starts_with("10."); });
  EXPECT_EQ(state, 4);
  EXPECT_EQ(targets.InternalDomains.front(), "portal.intra.orvante.example");
}

// The check must reach the server's host over plain HTTP: a TLS port would
// answer plain HTTP with garbage and read as a portal.
TEST(Targets, ConnectivityCheckAsksTheServerHostOverPlainHTTP) {
  struct Case {
    std::string_view serverAPI;
    std::string want;
  };
  const Case cases[] = {
      {"https://kavrilo.sistemas.orvante.example",
       "http://kavrilo.sistemas.orvante.example/conectividade"},
      {"https://kavrilo.sistemas.orvante.example:8443/api/",
       "http://kavrilo.sistemas.orvante.example/conectividade"},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080/conectividade"},
      {"http://[::1]:8080/x?y", "http://[::1]:8080/conectividade"},
      {"https://[::1]", "http://[::1]/conectividade"},
      {"http://user:secret@127.0.0.1:9", "http://127.0.0.1:9/conectividade"},
      {"not-a-url", ""},
      {"http://", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.serverAPI);
    EXPECT_EQ(NetworkHealthTargets(c.serverAPI).ConnectivityCheckURL, c.want);
  }
}

}  // namespace
}  // namespace kavrilo::config
