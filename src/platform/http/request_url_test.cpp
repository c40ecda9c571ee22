/*
 * Feeds literal URLs to CheckRequestURL, without any network, and expects an empty error for
 * usable ones and a parse error for the rest.
 */
#include "platform/http/request_url.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace kavrilo::platform {
namespace {

using ::testing::StartsWith;

TEST(CheckRequestURL, AcceptsWhatAnExchangeCanBeTriedWith) {
  for (const char* url : {"https://example.test", "http://127.0.0.1:8080/a?b=c",
                          "https://[::1]:443/", "ftp://example.test/file"}) {
    SCOPED_TRACE(url);
    EXPECT_FALSE(CheckRequestURL(url));
  }
}

TEST(CheckRequestURL, RejectsWhatCannotBeARequest) {
  for (const std::string& url :
       {std::string("://sem-esquema"), std::string("http://host:porta/"), std::string("http://"),
        std::string(""), std::string("sem-esquema.example"), std::string("http://a\0b", 10)}) {
    SCOPED_TRACE(url);
    const base::Error err = CheckRequestURL(url);
    ASSERT_TRUE(err);
    EXPECT_THAT(err.message(), StartsWith("parse \""));
  }
}

}  // namespace
}  // namespace kavrilo::platform
