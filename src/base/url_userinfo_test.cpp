#include "base/url_userinfo.h"

#include <gtest/gtest.h>

namespace kavrilo::base {
namespace {

TEST(WithoutUserinfo, DropsCredentialsOnlyFromTheAuthority) {
  struct Case {
    std::string url, want;
  };
  const Case cases[] = {
      {"http://user:pass@host", "http://host"},
      {"https://user:pass@127.0.0.1:8080/healthz?x=1", "https://127.0.0.1:8080/healthz?x=1"},
      {"http://user@[::1]:9/", "http://[::1]:9/"},
      // A password holding '@' ends at the last one before the host.
      {"http://u:p@ss@host/", "http://host/"},
      // '@' after the authority belongs to the path, query or fragment.
      {"http://host/a@b", "http://host/a@b"},
      {"http://host?mail=a@b", "http://host?mail=a@b"},
      {"http://host#a@b", "http://host#a@b"},
      {"http://host", "http://host"},
      {"ftp://u:p@host", "ftp://host"},
      {"user:pass@host/report", "user:pass@host/report"},
      {"", ""},
      {"not-a-url", "not-a-url"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(WithoutUserinfo(c.url), c.want);
  }
}

}  // namespace
}  // namespace kavrilo::base
