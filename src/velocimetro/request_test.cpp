/*
 * Covers both URL helpers without sending anything: the addresses are only parsed, so no server is
 * needed. Tables hold the accepted forms, and separate cases check that a URL the parser refuses
 * yields an error.
 */
#include "velocimetro/request.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kavrilo::velocimetro {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Pair;

TEST(GetBaseURL, KeepsSchemeAndHostWithPort) {
  struct Case {
    const char* url;
    const char* want;
  };
  // The scheme comes back in lower case while the host keeps its spelling. An IPv6 host keeps its
  // brackets, which separate its colons from the port's.
  const Case cases[] = {
      {"https://velocimetro.example/", "https://velocimetro.example"},
      {"https://velocimetro.example:8443/api/v1/x?a=1#frag", "https://velocimetro.example:8443"},
      {"http://127.0.0.1:9/deep/path/", "http://127.0.0.1:9"},
      {"http://[::1]:8080/x", "http://[::1]:8080"},
      {"HTTP://Host.Example/x", "http://Host.Example"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto [base, err] = GetBaseURL(c.url);
    ASSERT_FALSE(err) << err.message();
    EXPECT_EQ(base, c.want);
  }
}

TEST(GetBaseURL, UnparsableURLIsTheParsersError) {
  // In turn: nothing at all, no scheme, an unclosed bracket and a space in the host.
  for (const char* url : {"", "no scheme here", "http://[::1/x", "http://exa mple.com/"}) {
    SCOPED_TRACE(url);
    auto [base, err] = GetBaseURL(url);
    ASSERT_TRUE(err);
    EXPECT_THAT(err.message(), HasSubstr("parse \""));
    EXPECT_EQ(base, "");
  }
}

TEST(NewRequest, HeadersOnlyForValuesGiven) {
  struct Case {
    const char* session;
    const char* token;
    std::vector<std::pair<std::string, std::string>> want;
  };
  const Case cases[] = {
      {"", "", {}},
      {"abc", "", {{"X-Test-Session-ID", "abc"}}},
      {"", "tok", {{"Authorization", "Bearer tok"}}},
      {"abc", "tok", {{"X-Test-Session-ID", "abc"}, {"Authorization", "Bearer tok"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.session) + "/" + c.token);
    auto [request, err] =
        NewRequest(std::nullopt, "GET", "http://127.0.0.1:9/x", c.session, c.token);
    ASSERT_FALSE(err);
    // Vectors compare element by element, so the session header must also come before the
    // authorization header.
    EXPECT_EQ(request.headers, c.want);
    EXPECT_EQ(request.method, "GET");
    EXPECT_FALSE(request.deadline);
  }
}

// A path alone has no scheme or host, so it fails before the headers are considered.
TEST(NewRequest, RelativeURLCannotBeMade) {
  auto [request, err] = NewRequest(std::nullopt, "GET", "/api/v1/whatsmyip", "s", "t");
  EXPECT_TRUE(err);
}

}  // namespace
}  // namespace kavrilo::velocimetro
