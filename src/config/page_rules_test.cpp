#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "config/grading_limits.h"
#include "config/targets.h"

// The window's page grades the quick-check row itself, from the analysed
// entries it is given. Its rules must stay those of the grading: these tests
// read the page's script and hold it to the tables here.
namespace kavrilo::config {
namespace {

std::string pageScript() {
  std::ifstream in(KAVRILO_PAGE_SCRIPT);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The first group of `pattern` in the page's script; empty when it is absent.
std::string findInPage(const std::string& pattern) {
  static const std::string script = pageScript();
  std::smatch match;
  if (!std::regex_search(script, match, std::regex(pattern))) return {};
  return match[1].str();
}

std::string hostOf(const std::string& url) {
  const std::size_t start = url.find("://") + 3;
  return url.substr(start, url.find_first_of(":/?#", start) - start);
}

TEST(PageRules, TheSanityCheckIsTheOneEntryUnderThePagesDomain) {
  const std::string domain = findInPage(R"re(hostname\.endsWith\("([^"]+)"\))re");
  ASSERT_FALSE(domain.empty()) << "the page's sanity-check rule was not found";
  for (const EndpointConfig& endpoint : AppHealthEndpoints()) {
    SCOPED_TRACE(endpoint.URL);
    EXPECT_EQ(hostOf(endpoint.URL).ends_with(domain), IsSanityCheckURL(endpoint.URL));
  }
}

TEST(PageRules, TheQuickCheckRowUsesTheGradingsShares) {
  struct Case {
    const char* counter;
    double want;
  };
  const Case cases[] = {
      {"failures", kAppHealthLimits.CriticalFailurePercent},
      {"warnings", kAppHealthLimits.WarningPercent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.counter);
    const std::string share =
        findInPage(std::string(R"(\()") + c.counter + R"( / counted\) \* 100 >= ([0-9.]+))");
    ASSERT_FALSE(share.empty()) << "the page's limit was not found";
    EXPECT_EQ(std::stod(share), c.want);
  }
}

}  // namespace
}  // namespace kavrilo::config
