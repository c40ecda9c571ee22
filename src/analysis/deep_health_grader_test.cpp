/*
 * Tests deep health grading on two levels: the counts, statistics and grade of one endpoint, and
 * the status and flags of a list of them. The helpers ok, failed and endpoint build the input, and
 * failed hits carry a time of 0, so one that slipped into the statistics would pull the minimum
 * and the mean down. The endpoint table varies the mean time and the failures in separate cases,
 * which shows how each affects the grade.
 */
#include "analysis/deep_health_grader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kavrilo::analysis {
namespace {

using ::testing::AnyOf;
using ::testing::IsEmpty;
using ::testing::Pair;
using ::testing::UnorderedElementsAre;

const std::string kGood(report::kStatusGood);
const std::string kWarn(report::kStatusWarning);
const std::string kBad(report::kStatusBad);
const std::string kInfo(report::kStatusInfo);

deephealth::DeepHealthHitDetail ok(int64_t ms) {
  return {.ResponseTimeMs = ms, .StatusCode = 200, .BodyMatch = true, .IsUp = true};
}

// Setting bodyMatch to true along with a 2xx code shows that an error alone is enough to fail a
// hit.
deephealth::DeepHealthHitDetail failed(int64_t code, std::string error, bool bodyMatch = false) {
  return {.ResponseTimeMs = 0, .StatusCode = code, .BodyMatch = bodyMatch, .Error = error};
}

deephealth::Result endpoint(std::vector<deephealth::DeepHealthHitDetail> hits) {
  return {.URL = "https://svc.example/health", .Hits = std::move(hits)};
}

TEST(DeepHealthGrader, Endpoint) {
  struct Case {
    const char* name;
    std::vector<deephealth::DeepHealthHitDetail> hits;
    std::string status;
    int64_t successful, failed;
    std::string summary;
  };
  // Identical times make the mean equal to each hit: 799 is good, 900 attention and 1500 bad.
  std::vector<deephealth::DeepHealthHitDetail> slow(30, ok(900));
  std::vector<deephealth::DeepHealthHitDetail> verySlow(30, ok(1500));
  std::vector<deephealth::DeepHealthHitDetail> fast(30, ok(799));
  // The 29 good hits average 100 ms, so the attention grade comes from the single failure.
  std::vector<deephealth::DeepHealthHitDetail> one503(29, ok(100));
  one503.push_back(failed(503, "status inesperado: 503"));
  std::vector<deephealth::DeepHealthHitDetail> allFailed(30, failed(0, "E"));
  const Case cases[] = {
      {"30 fast hits", fast, kGood, 30, 0, ""},
      {"mean 900 ms", slow, kWarn, 30, 0, ""},
      {"mean 1500 ms", verySlow, kBad, 30, 0, ""},
      {"one 503", one503, kWarn, 29, 1, "1x status inesperado: 503"},
      {"a 503 without an error text", {ok(10), failed(503, "")}, kWarn, 1, 1, "1x Status 503"},
      {"a body mismatch without an error text",
       {ok(10), failed(200, "")},
       kWarn,
       1,
       1,
       "1x Body Mismatch"},
      {"an error with a 200 and a match still fails",
       {ok(10), failed(200, "lento", true)},
       kWarn,
       1,
       1,
       "1x lento"},
      {"all failed", allFailed, kBad, 0, 30, "30x E"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = analyzeDeepHealthEndpoint(endpoint(c.hits));
    EXPECT_EQ(r.URL, "https://svc.example/health");
    EXPECT_EQ(r.OverallStatus, c.status);
    EXPECT_EQ(r.TotalHits, static_cast<int64_t>(c.hits.size()));
    EXPECT_EQ(r.SuccessfulHits, c.successful);
    EXPECT_EQ(r.FailedHits, c.failed);
    EXPECT_EQ(r.FailureSummary, c.summary);
  }
}

// The two failed hits count in the code and body tallies but not in the times; with their zeros
// the mean would be 600 / 5 = 120 and the minimum 0.
TEST(DeepHealthGrader, Statistics) {
  auto r = analyzeDeepHealthEndpoint(
      endpoint({ok(100), ok(200), ok(300), failed(0, "timeout"), failed(503, "x")}));
  EXPECT_EQ(r.MinTimeMs, 100);
  EXPECT_EQ(r.MaxTimeMs, 300);
  EXPECT_DOUBLE_EQ(r.AvgTimeMs, 200);
  EXPECT_DOUBLE_EQ(r.StdDevTimeMs, 100);  // sample deviation: sqrt(20000 / 2)
  EXPECT_THAT(*r.StatusCodeCounts,
              UnorderedElementsAre(Pair("0", 1), Pair("200", 3), Pair("503", 1)));
  EXPECT_THAT(*r.BodyMatchCounts, UnorderedElementsAre(Pair("true", 3), Pair("false", 2)));
  // The tally writes reasons in first-met order, but the test accepts either.
  EXPECT_THAT(r.FailureSummary, AnyOf("1x timeout, 1x x", "1x x, 1x timeout"));

  // A single successful time has a mean but no spread, so the deviation stays 0.
  auto single = analyzeDeepHealthEndpoint(endpoint({ok(250), failed(0, "E")}));
  EXPECT_DOUBLE_EQ(single.AvgTimeMs, 250);
  EXPECT_EQ(single.StdDevTimeMs, 0);

  // Without a successful hit the statistics keep their zero defaults.
  auto none = analyzeDeepHealthEndpoint(endpoint(std::vector(3, failed(0, "E"))));
  EXPECT_EQ(none.AvgTimeMs, 0);
  EXPECT_EQ(none.MinTimeMs, 0);
  EXPECT_EQ(none.MaxTimeMs, 0);
  EXPECT_EQ(none.StdDevTimeMs, 0);
}

// The hit list is present but empty. The analysis returns before the count maps are created, so
// both stay absent.
TEST(DeepHealthGrader, EndpointWithoutHits) {
  auto r = analyzeDeepHealthEndpoint(endpoint({}));
  EXPECT_EQ(r.OverallStatus, kInfo);
  EXPECT_EQ(r.TotalHits, 0);
  EXPECT_FALSE(r.StatusCodeCounts);
  EXPECT_FALSE(r.BodyMatchCounts);
  EXPECT_EQ(r.FailureSummary, "");
}

TEST(DeepHealthGrader, StatusAndFlags) {
  struct Case {
    const char* name;
    json::List<deephealth::Result> results;
    std::string status;
    bool anyBad, anyAttention;
  };
  // Builds a small endpoint that earns the wanted grade: no hits for info, one 900 ms hit for
  // attention, one failed hit for bad and one 10 ms hit otherwise.
  const auto withStatus = [](const std::string& grade) {
    if (grade == kInfo) return endpoint({});
    if (grade == kWarn) return endpoint({ok(900)});
    if (grade == kBad) return endpoint({failed(0, "E")});
    return endpoint({ok(10)});
  };
  // The last case sets both flags, since they are kept independently, while the status follows the
  // worse one.
  const Case cases[] = {
      {"never ran", std::nullopt, kInfo, false, false},
      {"no results", std::vector<deephealth::Result>{}, kInfo, false, false},
      {"info counts as good", std::vector{withStatus(kInfo), withStatus(kGood)}, kGood, false,
       false},
      {"attention", std::vector{withStatus(kGood), withStatus(kWarn)}, kWarn, false, true},
      {"bad and attention", std::vector{withStatus(kWarn), withStatus(kBad)}, kBad, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    report::AnalysisResults r;
    DeepHealthFlags flags = gradeDeepHealth(c.results, r);
    EXPECT_EQ(r.DeepHealthStatus, c.status);
    EXPECT_EQ(flags.anyBad, c.anyBad);
    EXPECT_EQ(flags.anyAttention, c.anyAttention);
    ASSERT_TRUE(r.DeepHealthAnalysis);
    EXPECT_EQ(r.DeepHealthAnalysis->size(), c.results ? c.results->size() : 0u);
  }
}

}  // namespace
}  // namespace kavrilo::analysis
