/*
 * Pins the properties of the built-in tables that other code relies on: their sizes, the position
 * of special entries and the texts expected in answers. A change to a table that shifts an entry
 * has to be matched here.
 */
#include "config/targets.h"

#include <gtest/gtest.h>

#include <algorithm>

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
  auto targets = NetworkHealthTargets();
  auto state = std::count_if(targets.PingTargets.begin(), targets.PingTargets.end(),
                             [](const std::string& t) { return t.starts_with("10."); });
  // Four of the six ping targets; the prefix includes the dot, so an address starting with "100."
  // would not count.
  EXPECT_EQ(state, 4);
  EXPECT_EQ(targets.InternalDomains.front(), "portal.intra.orvante.example");
}

}  // namespace
}  // namespace kavrilo::config
