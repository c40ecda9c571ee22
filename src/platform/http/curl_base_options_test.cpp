#include "platform/http/curl_base_options.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "platform/http/bulk_transfer.h"
#include "platform/http/http_client.h"
#include "platform/speedtest/easy_request.h"
#include "support/loopback_server.h"

namespace kavrilo::platform {
namespace {

using ::testing::HasSubstr;
using namespace std::chrono_literals;

TEST(TimeoutMillis, RoundsUpAndNeverMeansNoLimit) {
  const struct {
    base::Duration limit;
    long want;
  } cases[] = {
      {-5ms, 1}, {0ns, 1}, {1ns, 1}, {1ms, 1}, {1ms + 1ns, 2}, {2500us, 3}, {90s, 90'000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TimeoutMillis(c.limit), c.want) << c.limit.count() << " ns";
  }
}

// Every kind of transfer refuses a scheme other than HTTP(S), asked for or
// redirected to. Port 9 of loopback is where the refused request would have
// gone, so a client that tried it would fail with a connection error instead.
TEST(BaseOptions, EveryTransferStaysOnHttp) {
  constexpr const char* kOther = "ftp://127.0.0.1:9/x";
  testing::LoopbackServer server;
  server.server().Get(
      "/away", [&](const httplib::Request&, httplib::Response& res) { res.set_redirect(kOther); });
  server.Start();

  const struct {
    const char* name;
    std::function<std::string(const std::string& url)> errorOf;
  } clients[] = {
      {"HttpClient",
       [](const std::string& url) {
         return HttpClient({.timeout = 10s}).Do({.url = url}).error.message();
       }},
      {"BulkClient",
       [](const std::string& url) { return BulkClient(10s).Do({.url = url}).error.message(); }},
      {"speed-test fetch",
       [](const std::string& url) {
         return speedtest::FetchText(url, "t", 10s, 1024).error.message();
       }},
  };
  for (const auto& client : clients) {
    for (const std::string& url : {std::string(kOther), server.url("/away")}) {
      EXPECT_THAT(client.errorOf(url), HasSubstr("Protocol \"ftp\"")) << client.name << " " << url;
    }
  }
}

}  // namespace
}  // namespace kavrilo::platform
