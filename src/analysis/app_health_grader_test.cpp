/*
 * Tests the phase limits, the copied probe figures and the two run flags of gradeAppHealth. The
 * helpers up and down build endpoints whose phase times are low or zero, so a test changes just
 * the phase it cares about and the other grades stay good. The flag cases put the sanity check
 * first and the counted endpoints after it, so the percentages follow directly from the table. The
 * last test covers lists that leave nothing to count.
 */
#include "analysis/app_health_grader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "config/targets.h"

namespace kavrilo::analysis {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

const std::string kGood(report::kStatusGood);
const std::string kWarn(report::kStatusWarning);
const std::string kBad(report::kStatusBad);

apphealth::EndpointResult up(std::string url) {
  return {.URL = std::move(url),
          .Status = "200 OK",
          .TotalTime = milliseconds(80),
          .DNSLookup = milliseconds(10),
          .TCPConnection = milliseconds(10),
          .TLSHandshake = milliseconds(20),
          .ServerProcessing = milliseconds(40),
          .ContentTransfer = milliseconds(1)};
}

// The phase times stay at their zero defaults.
apphealth::EndpointResult down(std::string url) {
  return {.URL = std::move(url), .Status = "DOWN", .Error = "connection refused"};
}

// Takes the first configured endpoint to be the one IsSanityCheckURL recognises. With another
// entry in front, the case with the sanity check down would count it: 3 failures of 25 is 12 %,
// which is critical.
std::string sanityURL() { return config::AppHealthEndpoints().front().URL; }

TEST(AppHealthGrader, PhaseLimitsInWholeMilliseconds) {
  struct Case {
    const char* name;
    // Pointers to members let one table pair the phase that is set with the grade that should
    // react to it. The names can differ: TTFB is graded from ServerProcessing.
    base::Duration apphealth::EndpointResult::*phase;
    std::string report::AnalyzedEndpointResult::*grade;
    base::Duration value;
    std::string want;
  };
  using E = apphealth::EndpointResult;
  using A = report::AnalyzedEndpointResult;
  // Values on a limit take the worse grade, and those 0.1 ms below it are cut to whole
  // milliseconds and stay good.
  const Case cases[] = {
      {"DNS 199.9", &E::DNSLookup, &A::DNSLookupStatus, microseconds(199900), kGood},
      {"DNS 200", &E::DNSLookup, &A::DNSLookupStatus, milliseconds(200), kWarn},
      {"DNS 500", &E::DNSLookup, &A::DNSLookupStatus, milliseconds(500), kBad},
      {"TCP 300", &E::TCPConnection, &A::TCPConnectionStatus, milliseconds(300), kWarn},
      {"TCP 600", &E::TCPConnection, &A::TCPConnectionStatus, milliseconds(600), kBad},
      {"TLS 699.9", &E::TLSHandshake, &A::TLSHandshakeStatus, microseconds(699900), kGood},
      {"TLS 1200", &E::TLSHandshake, &A::TLSHandshakeStatus, milliseconds(1200), kBad},
      {"TTFB 900", &E::ServerProcessing, &A::TTFBStatus, milliseconds(900), kWarn},
      {"TTFB 1500", &E::ServerProcessing, &A::TTFBStatus, milliseconds(1500), kBad},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto endpoint = up("https://a.example");
    endpoint.*c.phase = c.value;
    report::AnalysisResults r;
    gradeAppHealth(std::vector{endpoint}, r);
    ASSERT_TRUE(r.AppHealthAnalysis);
    EXPECT_EQ((*r.AppHealthAnalysis)[0].*c.grade, c.want);
  }
}

TEST(AppHealthGrader, CopiesTheProbeFiguresAndGradesADownEndpointGood) {
  report::AnalysisResults r;
  gradeAppHealth(std::vector{up("https://a.example"), down("https://b.example")}, r);
  ASSERT_TRUE(r.AppHealthAnalysis);
  ASSERT_EQ(r.AppHealthAnalysis->size(), 2u);
  const auto& a = (*r.AppHealthAnalysis)[0];
  EXPECT_EQ(a.URL, "https://a.example");
  EXPECT_EQ(a.OverallStatus, "200 OK");
  EXPECT_EQ(a.TotalTime, milliseconds(80));
  EXPECT_EQ(a.RawDNSLookup, milliseconds(10));
  EXPECT_EQ(a.RawTCPConnection, milliseconds(10));
  EXPECT_EQ(a.RawTLSHandshake, milliseconds(20));
  EXPECT_EQ(a.RawServerProcessing, milliseconds(40));
  const auto& b = (*r.AppHealthAnalysis)[1];
  EXPECT_EQ(b.OverallStatus, "DOWN");
  EXPECT_EQ(b.Error, "connection refused");
  // Only the error marks this endpoint as failed: its zero phase times are below the limits.
  for (const auto* g :
       {&b.DNSLookupStatus, &b.TCPConnectionStatus, &b.TLSHandshakeStatus, &b.TTFBStatus}) {
    EXPECT_EQ(*g, kGood);
  }
}

TEST(AppHealthGrader, Flags) {
  struct Case {
    const char* name;
    // The sanity check comes on top of counted, so 24 counted endpoints make a list of 25.
    int counted, down, slow;  // slow: one phase at attention
    bool sanityDown, slowTLSFails;
    bool critical, warning;
  };
  // Where a failure is not also a warning, 1 of 5 is 20 %, which would reach the warning limit too
  // if the endpoint were counted twice.
  const Case cases[] = {
      {"3 of 24 down is 12.5 %", 24, 3, 0, false, false, true, false},
      {"2 of 24 down is 8.3 %", 24, 2, 0, false, false, false, false},
      {"the sanity check being down changes nothing", 24, 2, 0, true, false, false, false},
      {"exactly 10 %", 10, 1, 0, false, false, true, false},
      {"just under 20 % attention", 24, 0, 4, false, false, false, false},
      {"exactly 20 % attention", 10, 0, 2, false, false, false, true},
      {"a failure is not also a warning", 5, 1, 0, false, false, true, false},
      {"a 1300 ms TLS handshake is a failure", 10, 0, 0, false, true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<apphealth::EndpointResult> endpoints;
    endpoints.push_back(c.sanityDown ? down(sanityURL()) : up(sanityURL()));
    for (int i = 0; i < c.counted; ++i) {
      const std::string url = "https://e" + std::to_string(i) + ".example";
      if (i < c.down) {
        endpoints.push_back(down(url));
      } else if (i < c.down + c.slow) {
        endpoints.push_back(up(url));
        // 250 ms lies between the DNS limits of 200 and 500 ms, so it grades attention without
        // becoming a failure.
        endpoints.back().DNSLookup = milliseconds(250);
      } else {
        endpoints.push_back(up(url));
      }
    }
    // The last endpoint is a counted one, and 1300 ms is past the 1200 ms limit, so 1 failure of
    // 10 reaches 10 % without any error text.
    if (c.slowTLSFails) endpoints.back().TLSHandshake = milliseconds(1300);
    report::AnalysisResults r;
    AppHealthFlags flags = gradeAppHealth(endpoints, r);
    EXPECT_EQ(flags.critical, c.critical);
    EXPECT_EQ(flags.warning, c.warning);
    ASSERT_TRUE(r.AppHealthAnalysis);
    EXPECT_EQ(r.AppHealthAnalysis->size(), endpoints.size());
  }
}

TEST(AppHealthGrader, OnlyTheSanityCheckOrNothing) {
  report::AnalysisResults r;
  AppHealthFlags flags = gradeAppHealth(std::vector{down(sanityURL())}, r);
  EXPECT_FALSE(flags.critical);
  EXPECT_FALSE(flags.warning);
  EXPECT_EQ(r.AppHealthAnalysis->size(), 1u);

  // An absent list and a present but empty one both leave the analysis absent.
  for (const json::List<apphealth::EndpointResult>& none :
       {json::List<apphealth::EndpointResult>{},
        json::List<apphealth::EndpointResult>{std::vector<apphealth::EndpointResult>{}}}) {
    report::AnalysisResults empty;
    gradeAppHealth(none, empty);
    EXPECT_FALSE(empty.AppHealthAnalysis);
  }
}

}  // namespace
}  // namespace kavrilo::analysis
