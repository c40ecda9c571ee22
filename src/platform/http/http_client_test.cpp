#include "platform/http/http_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "platform/http/bulk_transfer.h"
#include "platform/http/request_url.h"
#include "support/hostile_peers.h"
#include "support/loopback_server.h"
#include "support/scoped_env.h"

namespace kavrilo::platform {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using namespace std::chrono_literals;

HttpRequest Request(std::string method, std::string url, std::string body = "") {
  HttpRequest request;
  request.method = std::move(method);
  request.url = std::move(url);
  request.body = std::move(body);
  return request;
}

HttpRequest Get(std::string url) { return Request("GET", std::move(url)); }

constexpr const char* kProxyVariables[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                           "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};

// A loopback server whose /echo answers "<method> <body>" and reports what
// it received in X-Seen-* headers.
class HttpClientTest : public ::testing::Test {
 protected:
  // Leaves the server stopped so that a test can add routes of its own; a test built directly on
  // this fixture calls Start itself.
  void SetUp() override {
    for (const char* name : kProxyVariables) env_.Unset(name);
    const auto echo = [](const httplib::Request& req, httplib::Response& res) {
      res.set_header("X-Seen-Chunked",
                     req.get_header_value("Transfer-Encoding") == "chunked" ? "yes" : "no");
      // get_header_value gives an empty string for a header that was not sent, so an empty
      // X-Seen-Length means none and differs from a length of 0.
      res.set_header("X-Seen-Length", req.get_header_value("Content-Length"));
      res.set_content(req.method + " " + req.body, "text/plain");
    };
    server_.server().Get("/echo", echo);
    server_.server().Post("/echo", echo);
  }

  kavrilo::testing::ScopedEnv env_;
  kavrilo::testing::LoopbackServer server_;
};

TEST_F(HttpClientTest, MethodsAndBodies) {
  server_.Start();
  struct Case {
    const char* name;
    HttpRequest request;
    std::string wantBody;
    std::string wantChunked;
    std::string wantLength;
  };
  // Makes a body source that hands out "ab", then "c", then 0 bytes, which ends the body. Copies
  // of the source share the remaining pieces through the pointer, and the request is copied into
  // the case table below, so the source is good for a single exchange.
  const auto pieces = [] {
    auto left = std::make_shared<std::vector<std::string>>(std::vector<std::string>{"ab", "c"});
    return [left](char* buffer, std::size_t capacity) -> std::size_t {
      if (left->empty()) return 0;
      std::string piece = left->front();
      left->erase(left->begin());
      piece.copy(buffer, capacity);
      return piece.size();
    };
  };
  const std::string url = server_.url("/echo");
  HttpRequest streamed = Request("POST", url);
  streamed.bodySource = pieces();
  // A body in memory has a known length and is announced with Content-Length, even when it is
  // empty; a streamed one has no known length and goes out chunked. HEAD runs the GET handler, but
  // its answer carries no body.
  const Case cases[] = {
      {"GET", Get(url), "GET ", "no", ""},
      {"HEAD", Request("HEAD", url), "", "no", ""},
      {"POST in memory", Request("POST", url, "abc"), "POST abc", "no", "3"},
      {"POST empty", Request("POST", url), "POST ", "no", "0"},
      {"POST streamed", streamed, "POST abc", "yes", ""},
  };
  HttpClient client;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto [response, err] = client.Do(c.request);
    ASSERT_FALSE(err) << err.message();
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(response.body, c.wantBody);
    EXPECT_EQ(response.header("x-seen-chunked"), c.wantChunked);
    EXPECT_EQ(response.header("X-Seen-Length").value_or(""), c.wantLength);
  }
}

TEST_F(HttpClientTest, ServerSeesOnlyTheCallersHeaders) {
  std::mutex mu;
  httplib::Headers seen;
  server_.server().Post("/headers", [&](const httplib::Request& req, httplib::Response&) {
    std::lock_guard lock(mu);
    seen = req.headers;
  });
  server_.Start();

  HttpClient client;
  HttpRequest request = Request("POST", server_.url("/headers"), "{}");
  request.headers = {{"X-Test-Session-ID", "s-1"}, {"Authorization", "Bearer tok"}};
  auto [response, err] = client.Do(request);
  ASSERT_FALSE(err) << err.message();

  // Tells a missing header from an empty one. The handler fills seen on a server thread, hence the
  // lock.
  const auto value = [&](const std::string& name) -> std::optional<std::string> {
    std::lock_guard lock(mu);
    auto it = seen.find(name);
    if (it == seen.end()) return std::nullopt;
    return it->second;
  };
  EXPECT_EQ(value("X-Test-Session-ID"), "s-1");
  EXPECT_EQ(value("Authorization"), "Bearer tok");
  // libcurl adds headers such as Accept and, on a POST, a form Content-Type unless told not to;
  // none of these may reach the server when the caller did not set them.
  for (const char* unwanted : {"Accept", "Content-Type", "Expect", "User-Agent"}) {
    SCOPED_TRACE(unwanted);
    EXPECT_EQ(value(unwanted), std::nullopt);
  }
}

TEST_F(HttpClientTest, AnyStatusIsAnAnswer) {
  server_.server().Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
    res.status = std::stoi(req.matches[1]);
    if (res.status != 204) res.set_content("status body", "text/plain");
  });
  server_.Start();
  HttpClient client;
  for (int code : {200, 204, 404, 500, 503}) {
    SCOPED_TRACE(code);
    auto [response, err] = client.Do(Get(server_.url("/status/" + std::to_string(code))));
    ASSERT_FALSE(err) << err.message();
    EXPECT_EQ(response.statusCode, code);
  }
}

TEST_F(HttpClientTest, LargeBodiesStreamBothWays) {
  constexpr std::size_t kSize = 4 << 20;
  // The letters repeat every 26 bytes, which does not divide a power-of-two buffer size. Losing
  // 16384 bytes, for instance, shifts the rest by 4 letters, as 16384 % 26 is 4, and the
  // comparison fails.
  const auto byteAt = [](std::size_t i) { return static_cast<char>('a' + i % 26); };
  server_.server().Post("/mirror", [&](const httplib::Request& req, httplib::Response& res) {
    res.set_content(req.body, "application/octet-stream");
  });
  server_.Start();

  std::size_t sent = 0;
  std::size_t received = 0;
  int chunks = 0;
  bool intact = true;
  HttpRequest request = Request("POST", server_.url("/mirror"));
  request.bodySource = [&](char* buffer, std::size_t capacity) {
    // sent never passes kSize, so the subtraction cannot wrap. Once everything is sent, n is 0,
    // which tells the client that the body is complete.
    const std::size_t n = std::min(capacity, kSize - sent);
    for (std::size_t i = 0; i < n; ++i) buffer[i] = byteAt(sent + i);
    sent += n;
    return n;
  };
  request.onBodyChunk = [&](std::string_view chunk) {
    // received stops advancing after the first wrong byte, because && then skips the comparison.
    for (char c : chunk) intact = intact && c == byteAt(received++);
    ++chunks;
    return BodyReading::kContinue;
  };

  auto [response, err] = HttpClient().Do(request);
  ASSERT_FALSE(err) << err.message();
  EXPECT_EQ(response.statusCode, 200);
  EXPECT_EQ(received, kSize);
  EXPECT_TRUE(intact);
  EXPECT_GT(chunks, 1);
  // The chunks went to onBodyChunk, so they are not collected in body a second time.
  EXPECT_EQ(response.body, "");
}

TEST_F(HttpClientTest, ReaderThatHasEnoughEndsTheExchange) {
  server_.server().Get("/big", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(4 << 20, 'x'), "application/octet-stream");
  });
  server_.Start();
  int calls = 0;
  HttpRequest request = Get(server_.url("/big"));
  request.onBodyChunk = [&](std::string_view) {
    ++calls;
    // The 4 MiB body needs many chunks, so a client that ignored this answer would call again and
    // raise calls above 1.
    return BodyReading::kEnough;
  };
  auto [response, err] = HttpClient().Do(request);
  ASSERT_FALSE(err) << err.message();
  EXPECT_FALSE(response.bodyError) << response.bodyError.message();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(response.statusCode, 200);
}

TEST_F(HttpClientTest, CallbackExceptionsReachTheCaller) {
  server_.Start();
  HttpRequest request = Request("POST", server_.url("/echo"));
  request.bodySource = [](char*, std::size_t) -> std::size_t {
    throw std::runtime_error("source broke");
  };
  // The exception must leave Do with its type intact, not turned into an err value.
  EXPECT_THROW(HttpClient().Do(request), std::runtime_error);
}

TEST_F(HttpClientTest, Redirects) {
  std::atomic<int> loopHits = 0;
  server_.server().Get("/moved", [](const httplib::Request&, httplib::Response& res) {
    // header() returns the first match, so an X-Hop kept from this hop would hide the one of the
    // final answer.
    res.set_header("X-Hop", "moved");
    res.set_content("moved body", "text/plain");
    res.set_redirect("/final", 301);
  });
  server_.server().Get("/final", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("X-Hop", "final");
    res.set_content("final body", "text/plain");
  });
  server_.server().Get("/loop", [&](const httplib::Request&, httplib::Response& res) {
    ++loopHits;
    res.set_redirect("/loop", 302);
  });
  server_.Start();

  HttpClientOptions noFollow;
  noFollow.redirects = RedirectPolicy::kDoNotFollow;
  struct Case {
    const char* name;
    HttpClientOptions options;
    std::string path;
    int wantStatus;
    std::string wantBody;
    std::string wantHop;
  };
  const Case cases[] = {
      {"follow", {}, "/moved", 200, "final body", "final"},
      {"do not follow", noFollow, "/moved", 301, "moved body", "moved"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto [response, err] = HttpClient(c.options).Do(Get(server_.url(c.path)));
    ASSERT_FALSE(err) << err.message();
    EXPECT_EQ(response.statusCode, c.wantStatus);
    EXPECT_EQ(response.body, c.wantBody);
    EXPECT_EQ(response.header("X-Hop"), c.wantHop);
    // Location belongs to the 301 alone. Once the redirect is followed, the headers of the earlier
    // hop must be gone.
    EXPECT_EQ(response.header("Location").has_value(), c.wantStatus == 301);
  }

  HttpClientOptions threeHops;
  // The server answers 302 without end. The fourth such answer would need a fourth hop, which is
  // over the limit, so the exchange fails instead of returning the 302.
  threeHops.maxRedirects = 3;
  auto [response, err] = HttpClient(threeHops).Do(Get(server_.url("/loop")));
  ASSERT_TRUE(err);
  EXPECT_THAT(err.message(), StartsWith("Get \"" + server_.url("/loop") + "\": "));
  EXPECT_EQ(loopHits, 4);  // the first request and three hops
}

// Handlers that stall until the test ends, for time-outs.
class HttpClientTimeoutTest : public HttpClientTest {
 protected:
  // Starts the server itself, after the stalling routes are in place, so tests on this fixture do
  // not call Start.
  void SetUp() override {
    HttpClientTest::SetUp();
    server_.server().Get("/stall-headers",
                         [this](const httplib::Request&, httplib::Response&) { waitForRelease(); });
    server_.server().Get("/stall-body", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("text/plain",
                                       [this](std::size_t offset, httplib::DataSink& sink) {
                                         // The first call has offset 0 and sends five bytes, so
                                         // the client gets headers and the start of a body. The
                                         // next call has offset 5 and stalls; returning false
                                         // afterwards ends the answer unfinished.
                                         if (offset > 0) {
                                           waitForRelease();
                                           return false;
                                         }
                                         sink.write("first", 5);
                                         return true;
                                       });
    });
    server_.Start();
  }
  // Nothing else sets the flag; without this the stalled handlers would loop on and keep their
  // server threads.
  void TearDown() override { released_ = true; }

  void waitForRelease() {
    while (!released_) std::this_thread::sleep_for(5ms);
  }

  std::atomic<bool> released_ = false;
};

TEST_F(HttpClientTimeoutTest, OverallTimeoutCoversHeadersAndBody) {
  const auto withTimeout = [](base::Duration timeout) {
    HttpClientOptions options;
    options.timeout = timeout;
    return options;
  };
  struct Case {
    const char* name;
    HttpClientOptions options;
    std::optional<base::Duration> requestTimeout;
    // Kept as an offset and added to the clock just before each request; a fixed time would run
    // out while the earlier cases wait for theirs.
    std::optional<base::Duration> deadlineFromNow;
    std::string path;
    int wantStatus;  // 0: the request fails; else an answer whose body fails
  };
  // The stalls have no end of their own during a case, so it is the client that must finish it.
  // The 60 s values mark the limit that must lose: had it been used, the case would take a minute
  // and not 200 ms.
  const Case cases[] = {
      {"client time-out, no headers", withTimeout(200ms), std::nullopt, std::nullopt,
       "/stall-headers", 0},
      {"request time-out overrides none", {}, 200ms, std::nullopt, "/stall-headers", 0},
      {"request time-out overrides a long one", withTimeout(60s), 200ms, std::nullopt,
       "/stall-headers", 0},
      {"deadline before the time-out", withTimeout(60s), std::nullopt, 200ms, "/stall-headers", 0},
      {"deadline already passed", {}, std::nullopt, -1s, "/stall-headers", 0},
      {"client time-out during the body", withTimeout(200ms), std::nullopt, std::nullopt,
       "/stall-body", 200},
      {"deadline during the body", {}, std::nullopt, 200ms, "/stall-body", 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string url = server_.url(c.path);
    HttpRequest request = Get(url);
    request.timeout = c.requestTimeout;
    if (c.deadlineFromNow) request.deadline = std::chrono::steady_clock::now() + *c.deadlineFromNow;
    auto [response, err] = HttpClient(c.options).Do(request);
    EXPECT_EQ(response.statusCode, c.wantStatus);
    const base::Error& failure = c.wantStatus == 0 ? err : response.bodyError;
    EXPECT_EQ(static_cast<bool>(err), c.wantStatus == 0);
    ASSERT_TRUE(failure);
    EXPECT_THAT(failure.message(), StartsWith("Get \"" + url + "\": "));
    EXPECT_THAT(failure.message(), HasSubstr("Client.Timeout exceeded"));
  }
}

// Answers that would cost a reader without limits seconds and gigabytes.
TEST(HttpClientLimitTest, BodyLimitAndDeadlineHoldAgainstHostilePeers) {
  constexpr std::size_t kMiB = 1 << 20;
  kavrilo::testing::LoopbackServer server;
  // The piece has ten bytes, so it is repeated 87 * 1048576 / 10 = 9122611 times for about 87 MiB.
  server.server().Get("/87MB", kavrilo::testing::LargeBody("", "0123456789", 87 * kMiB / 10, "",
                                                           "application/octet-stream"));
  server.server().Get("/exact", kavrilo::testing::LargeBody("", "x", kMiB, "", "text/plain"));
  // About 4 MB on the wire, 4 GiB inflated.
  server.server().Get("/bomb", kavrilo::testing::GzipBomb(4096, "application/octet-stream"));
  server.Start();

  struct Case {
    const char* name;
    std::string path;
    std::size_t maxBodyBytes;
    bool streamed;
    std::string wantBodyError;  // a part of it; empty: the body came whole
    std::size_t wantBytes;
  };
  // The limit is inclusive: a body of exactly 1048576 bytes passes, and one that is larger is cut
  // at that size with the error in bodyError.
  const Case cases[] = {
      {"87 MB over the limit", "/87MB", kMiB, false, "response body larger than 1048576 bytes",
       kMiB},
      {"87 MB streamed over the limit", "/87MB", kMiB, true,
       "response body larger than 1048576 bytes", kMiB},
      {"exactly the limit", "/exact", kMiB, false, "", kMiB},
      {"gzip bomb counted after inflating", "/bomb", kMiB, false,
       "response body larger than 1048576 bytes", kMiB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpRequest request = Get(server.url(c.path));
    request.maxBodyBytes = c.maxBodyBytes;
    request.timeout = 10s;  // only if the limit failed
    std::size_t streamed = 0;
    // With a chunk callback body stays empty, so the bytes are counted as they are handed over.
    if (c.streamed) {
      request.onBodyChunk = [&](std::string_view chunk) {
        streamed += chunk.size();
        return BodyReading::kContinue;
      };
    }
    auto [response, err] = HttpClient().Do(request);
    ASSERT_FALSE(err) << err.message();
    EXPECT_EQ(response.statusCode, 200);
    if (c.wantBodyError.empty()) {
      EXPECT_FALSE(response.bodyError) << response.bodyError.message();
    } else {
      EXPECT_THAT(response.bodyError.message(), HasSubstr(c.wantBodyError));
    }
    const std::size_t got = c.streamed ? streamed : response.body.size();
    if (c.wantBytes > 0) {
      EXPECT_EQ(got, c.wantBytes);
    }
  }
}

// libcurl inflates whatever it has received before it looks at its clock
// again; the deadline must hold between two inflated chunks.
TEST(HttpClientLimitTest, NoChunkIsHandedOverAfterTheDeadline) {
  kavrilo::testing::LoopbackServer server;
  server.server().Get("/bomb", kavrilo::testing::GzipBomb(4096, "application/octet-stream"));
  server.Start();

  // Generous enough that a loaded machine still gets the headers and the first
  // chunk in time; the first chunk's handler then outlives the deadline.
  const SteadyTime deadline = std::chrono::steady_clock::now() + 2s;
  int chunks = 0;
  HttpRequest request = Get(server.url("/bomb"));
  request.deadline = deadline;
  request.onBodyChunk = [&](std::string_view) {
    // Sleeping past the deadline inside the first chunk makes the order certain: whatever is
    // inflated next comes too late.
    if (++chunks == 1) std::this_thread::sleep_until(deadline + 1ms);
    return BodyReading::kContinue;
  };
  auto [response, err] = HttpClient().Do(request);
  ASSERT_FALSE(err) << err.message();
  EXPECT_EQ(response.statusCode, 200);
  EXPECT_THAT(response.bodyError.message(), HasSubstr("Client.Timeout exceeded"));
  EXPECT_EQ(chunks, 1);
}

TEST(HttpClientHeadersTest, CallerMayStopAfterTheFinalHeaders) {
  kavrilo::testing::LoopbackServer server;
  kavrilo::testing::BodyStall stall;
  server.server().Get("/slow-ok", stall.Answer(200, "partial", "text/plain"));
  server.server().Get("/slow-503", stall.Answer(503, "", "text/plain"));
  server.server().Get("/ok", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("whole", "text/plain");
  });
  server.server().Get("/moved", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("/slow-ok", 302);
  });
  server.Start();

  HttpClientOptions noFollow;
  noFollow.redirects = RedirectPolicy::kDoNotFollow;
  const auto onlyOk = [](const HttpResponse& head) {
    return head.statusCode == 200 ? BodyReading::kContinue : BodyReading::kEnough;
  };
  const auto never = [](const HttpResponse&) { return BodyReading::kEnough; };
  struct Case {
    const char* name;
    HttpClientOptions options;
    std::string method;
    std::string path;
    std::function<BodyReading(const HttpResponse&)> onHeaders;
    int wantStatus;
    std::string wantBody;
  };
  // The GET cases on the /slow routes stall in the body, so they can end in time just by stopping
  // at the headers. /ok shows that kContinue still reads the body whole.
  const Case cases[] = {
      {"200 with a body that never ends", {}, "GET", "/slow-ok", never, 200, ""},
      {"503 with a body that never ends", {}, "GET", "/slow-503", onlyOk, 503, ""},
      {"body read when the caller wants it", {}, "GET", "/ok", onlyOk, 200, "whole"},
      {"redirect followed to the final answer", {}, "GET", "/moved", never, 200, ""},
      {"redirect not followed", noFollow, "GET", "/moved", never, 302, ""},
      {"HEAD", {}, "HEAD", "/slow-ok", never, 200, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpRequest request = Request(c.method, server.url(c.path));
    int seenStatus = 0;
    // On the followed redirect the callback must not see the 302: never answers kEnough at once,
    // which would end the exchange there, and the final status would be 302 and not 200.
    request.onHeaders = [&](const HttpResponse& head) {
      seenStatus = head.statusCode;
      return c.onHeaders(head);
    };
    request.timeout = 3s;  // reading a stalled body would end in a time-out
    auto [response, err] = HttpClient(c.options).Do(request);
    ASSERT_FALSE(err) << err.message();
    EXPECT_FALSE(response.bodyError) << response.bodyError.message();
    EXPECT_EQ(seenStatus, c.wantStatus);
    EXPECT_EQ(response.statusCode, c.wantStatus);
    EXPECT_EQ(response.body, c.wantBody);
    // The headers stay readable even where the body was not read.
    EXPECT_TRUE(response.header("Content-Length").has_value());
  }
}

TEST(HttpClientErrorTest, RefusedConnectionNamesMethodAndUrl) {
  std::string url;
  {
    // The server is destroyed at the end of this block, so nothing listens at its address any
    // more, while url keeps the address.
    kavrilo::testing::LoopbackServer closed;
    closed.Start();
    url = closed.url("/x");
  }
  for (auto [method, label] : {std::pair{"GET", "Get"}, {"HEAD", "Head"}, {"POST", "Post"}}) {
    SCOPED_TRACE(method);
    HttpClientOptions direct;
    // This test has no fixture that clears the proxy variables; a proxy from the environment could
    // answer in place of the refused connection.
    direct.useProxy = false;
    auto [response, err] = HttpClient(direct).Do(Request(method, url));
    ASSERT_TRUE(err);
    EXPECT_THAT(err.message(), StartsWith(std::string(label) + " \"" + url + "\": "));
    // The 5 counts the space and quote before the URL and the quote, colon and space after it. A
    // longer message therefore has a reason behind that prefix.
    EXPECT_GT(err.message().size(), std::string(label).size() + url.size() + 5);
    EXPECT_EQ(response.statusCode, 0);
  }
}

// The error text reaches reports and the screen: a user name and password
// in the URL stay out of it.
TEST(HttpClientErrorTest, ErrorTextOmitsTheURLsCredentials) {
  kavrilo::testing::ScopedEnv env;
  for (const char* name : {"http_proxy", "all_proxy", "ALL_PROXY"}) env.Unset(name);
  std::string url;
  {
    kavrilo::testing::LoopbackServer closed;
    closed.Start();
    url = closed.url("/x");
  }
  const std::string withCredentials = "http://user:secret@" + url.substr(7);
  HttpClientOptions direct;
  direct.useProxy = false;
  auto [response, err] = HttpClient(direct).Do(Request("GET", withCredentials));
  EXPECT_THAT(err.message(), StartsWith("Get \"" + url + "\": "));
  EXPECT_EQ(err.message().find("secret"), std::string::npos) << err.message();
  auto [bulk, bulkErr] = BulkClient(std::chrono::seconds(5)).Do({.url = withCredentials});
  EXPECT_THAT(bulkErr.message(), StartsWith("Get \"" + url + "\": "));
  EXPECT_EQ(CheckRequestURL("http://user:secret@host:porta/").message().find("secret"),
            std::string::npos);
}

TEST(HttpResponseTest, HeaderLookupIgnoresCase) {
  HttpResponse response;
  // Two names that differ only in case count as the same header, and the first in order is
  // returned.
  response.headers = {{"Content-Type", "text/plain"}, {"X-Twice", "1"}, {"x-twice", "2"}};
  EXPECT_EQ(response.header("content-type"), "text/plain");
  EXPECT_EQ(response.header("X-TWICE"), "1");
  EXPECT_EQ(response.header("Missing"), std::nullopt);
}

}  // namespace
}  // namespace kavrilo::platform
