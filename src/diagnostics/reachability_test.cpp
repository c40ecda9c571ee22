/*
 * Checks against loopback servers that any HTTP status counts as reachable, that an unfinished
 * body does not delay the verdict, and that silence or a closed port counts as unreachable.
 */
#include "diagnostics/reachability.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/hostile_peers.h"
#include "support/loopback_server.h"

namespace kavrilo::diagnostics {
namespace {

using namespace std::chrono_literals;
using Handler = httplib::Server::Handler;

Handler status(int code) {
  return [code](const httplib::Request&, httplib::Response& res) { res.status = code; };
}

TEST(ReachabilityCheck, AnyAnswerCountsAndNoBodyIsAwaited) {
  struct Case {
    const char* name;
    // The handlers are made from a BodyStall rather than stored ready, because each case creates
    // its own stall inside the loop.
    std::function<Handler(const testing::BodyStall&)> head;
    std::function<Handler(const testing::BodyStall&)> get;
    bool want;
  };
  const auto silent = [](const testing::BodyStall& s) { return s.Silence(); };
  // Sends the headers with this status but never finishes the body, so the check passes only if it
  // stops at the headers.
  const auto slowBody = [](int code) {
    return [code](const testing::BodyStall& s) { return s.Answer(code, "x", "text/plain"); };
  };
  const auto plain = [](int code) {
    return [code](const testing::BodyStall&) { return status(code); };
  };
  const Case cases[] = {
      {"HEAD answers", plain(200), plain(200), true},
      {"HEAD answers 405", plain(405), plain(200), true},
      {"HEAD silent, GET answers 200 with a body that never ends", silent, slowBody(200), true},
      {"HEAD silent, GET answers 503 with a body that never ends", silent, slowBody(503), true},
      {"HEAD and GET silent", silent, silent, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::LoopbackServer server;
    testing::BodyStall stall;  // destroyed first, so the server can stop
    // HEAD reaches the GET handler too.
    server.server().Get("/v", [head = c.head(stall), get = c.get(stall)](
                                  const httplib::Request& req, httplib::Response& res) {
      (req.method == "HEAD" ? head : get)(req, res);
    });
    server.Start();
    // Long enough for any answer on loopback; a silent HEAD costs this much.
    EXPECT_EQ(reachabilityCheckWithin(server.url("/v"), 300ms), c.want);
  }
}

// The URL outlives its server: the inner block destroys the server, leaving a port where nobody
// listens, so both HEAD and GET fail to connect.
TEST(ReachabilityCheck, NobodyListening) {
  std::string url;
  {
    testing::LoopbackServer closed;
    closed.Start();
    url = closed.url("/v");
  }
  EXPECT_FALSE(reachabilityCheckWithin(url, 300ms));
}

}  // namespace
}  // namespace kavrilo::diagnostics
