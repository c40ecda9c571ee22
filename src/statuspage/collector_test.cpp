/*
 * Tests Collector::Capture against a fake status page on loopback, and filterTree directly where
 * the depth limit needs exact control. FakeStatusPage serves one handler, built by a page maker
 * that receives the page's own BodyStall, so a stalled answer is tied to the life of its page.
 * Capture reports failures inside the snapshot, so the tests read the state, the error text and
 * the issues from there. describe turns the kept issues into one line of text for comparison.
 */
#include "statuspage/collector.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/hostile_peers.h"
#include "support/loopback_server.h"

namespace kavrilo::statuspage {
namespace {

using namespace std::chrono_literals;
using Handler = httplib::Server::Handler;

// A status page on loopback whose /api/status is the given handler; a
// handler from stall() sends its headers and then holds its body back until
// the page goes away.
class FakeStatusPage {
 public:
  // Calls `page` in the constructor's body, when stall_ already exists, and registers the handler
  // before the server starts.
  explicit FakeStatusPage(const std::function<Handler(const testing::BodyStall&)>& page) {
    server_.server().Get("/api/status", page(stall_));
    server_.Start();
  }
  // Capturing by reference is enough here: the lambda runs during the delegated constructor, and
  // answer copies what its handler keeps.
  FakeStatusPage(int status, std::string body)
      : FakeStatusPage([&](const testing::BodyStall&) { return answer(status, body); }) {}

  static Handler answer(int status, std::string body) {
    return [status, body](const httplib::Request&, httplib::Response& res) {
      res.status = status;
      res.set_content(body, "application/json");
    };
  }

  std::string url() const { return server_.url("/api/status"); }

 private:
  testing::LoopbackServer server_;
  testing::BodyStall stall_;  // destroyed first, so the server can stop
};

// The kept tree as "name(status)[children]" text, easy to compare in a table.
std::string describe(const json::List<Issue>& issues) {
  std::string out;
  // An absent list and an empty one both give "", so a test that cares about the difference must
  // check has_value itself.
  if (!issues) return out;
  for (const auto& issue : *issues) {
    if (!out.empty()) out += ",";
    out += issue.Name + "(" + issue.Status + ")";
    // Brackets appear only for a node with kept children: a group that is itself the problem reads
    // "G(major)".
    if (issue.Children) out += "[" + describe(issue.Children) + "]";
  }
  return out;
}

TEST(Capture, NotConfigured) {
  // No server is needed, because an empty address makes Capture return before it sends a request.
  Snapshot snap = NewCollector("").Capture("start");
  EXPECT_EQ(snap.StepID, "start");
  EXPECT_EQ(snap.GlobalState, "not_configured");
  EXPECT_EQ(snap.Error, "");
  ASSERT_TRUE(snap.Issues.has_value());
  EXPECT_TRUE(snap.Issues->empty());
  EXPECT_FALSE(snap.Timestamp.IsZero());
}

// Service trees `levels` deep, each node under the one before; the deepest
// is degraded.
std::string deepGroup(std::size_t levels) {
  std::string text;
  // Starts at 1 because the deepest node is a level too: for 3 levels, two wrappers are opened and
  // later closed around it.
  for (std::size_t i = 1; i < levels; ++i) text += R"({"name":"n","status":"OK","children":[)";
  text += R"({"name":"deep","status":"degraded"})";
  for (std::size_t i = 1; i < levels; ++i) text += "]}";
  return text;
}

TEST(Capture, Answers) {
  using MakePage = std::function<Handler(const testing::BodyStall&)>;
  const auto page = [](int status, std::string body) -> MakePage {
    // Captures by value, because the page maker is called in the loop below, long after this call
    // has returned.
    return [=](const testing::BodyStall&) { return FakeStatusPage::answer(status, body); };
  };
  // With 503 the status decides and the body is not waited for; with 200 the client waits for the
  // rest until its time-out ends the request.
  const auto stalled = [](int status) -> MakePage {
    return [=](const testing::BodyStall& stall) {
      return stall.Answer(status, R"({"global_state":"ok")", "application/json");
    };
  };
  const auto large = [](std::size_t bytes) -> MakePage {
    // Few nodes with long names: the size is what matters here.
    const std::string unit = R"({"name":")" + std::string(4000, 's') + R"(","status":"OK"},)";
    // The division rounds down. For 100 bytes less than 1 MiB it gives 260 units of 4026 bytes,
    // 1,046,760 in all, which leaves room under the limit for the opening and closing text. Only
    // the last node has a problem, so finding it shows that the answer was read to its end.
    return [=](const testing::BodyStall&) {
      return testing::LargeBody(R"({"global_state":"big","groups":[)", unit, bytes / unit.size(),
                                R"({"name":"last","status":"down"}]})", "application/json");
    };
  };
  const auto bomb = [](const testing::BodyStall&) {
    return testing::GzipBomb(4096, "application/json");
  };
  // A body that is too large or cut off carries this prefix too, since Capture reports bodyError
  // in the same way as a decoding error.
  const std::string kDecode = "falha ao decodificar JSON: ";
  struct Case {
    std::string name;
    MakePage page;
    std::string wantState;
    std::string wantErrorPrefix;
    std::string wantErrorPart;  // somewhere in the error
    std::string wantIssues;
  };
  // In the nested case D is the only problem, yet C and G stay as the path to it, while E, a
  // normal node without kept children, goes. Where G itself is the problem, its normal child X is
  // dropped and G stands alone.
  const Case cases[] = {
      {"503", page(503, "{}"), "unreachable", "status page retornou HTTP 503", "", ""},
      {"503 whose body never ends", stalled(503), "unreachable", "status page retornou HTTP 503",
       "", ""},
      {"not JSON", page(200, "<html>oops</html>"), "unreachable", kDecode, "", ""},
      {"wrong shape", page(200, R"({"groups":"x"})"), "unreachable", kDecode, "", ""},
      {"200 whose body never ends", stalled(200), "unreachable", kDecode + "Get \"",
       "Client.Timeout exceeded", ""},
      {"87 MB answer", large(87 << 20), "unreachable", kDecode,
       "response body larger than 1048576 bytes", ""},
      {"gzip bomb", bomb, "unreachable", kDecode, "response body larger than 1048576 bytes", ""},
      {"25,000 levels deep",
       page(200, R"({"global_state":"x","groups":[)" + deepGroup(25000) + "]}"), "unreachable",
       kDecode + "json: nesting deeper than 256 levels", "", ""},
      {"just under 1 MiB", large((1 << 20) - 100), "big", "", "", "last(down)"},
      {"Latin-1 byte in a name",
       page(200,
            "{\"global_state\":\"x\",\"groups\":[{\"name\":\"S\xe3o\","
            "\"status\":\"down\"}]}"),
       "x", "", "", "S\uFFFDo(down)"},
      {"text after the answer", page(200, R"({"global_state":"ok","groups":[]}
<!-- cache: hit -->)"),
       "ok", "", "", ""},
      {"all operational", page(200, R"({"last_updated":"x","global_state":"ok","groups":[
           {"name":"A","status":"operational","children":[{"name":"A1","status":"OK"}]},
           {"name":"B","status":"Normal"}]})"),
       "ok", "", "", ""},
      {"nested problem under normal nodes", page(200, R"({"global_state":"degraded","groups":[
           {"name":"G","status":"operational","children":[
             {"name":"C","status":"Normal","children":[{"name":"D","status":"degraded"}]},
             {"name":"E","status":"OK"}]}]})"),
       "degraded", "", "", "G(operational)[C(Normal)[D(degraded)]]"},
      {"lower-case ok is a problem",
       page(200, R"({"global_state":"","groups":[{"name":"G","status":"ok"}]})"), "", "", "",
       "G(ok)"},
      {"problem group keeps only problem children",
       page(200, R"({"global_state":"partial","groups":[
           {"name":"G","status":"major","children":[{"name":"X","status":"OK"}]},
           {"name":"H","status":"minor","extra":1}]})"),
       "partial", "", "", "G(major),H(minor)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeStatusPage fake(c.page);
    // The run's collector with a time-out short enough for a test.
    Collector collector = NewCollector(fake.url());
    collector.Client = platform::HttpClient({.timeout = 1s});
    Snapshot snap = collector.Capture("nethealth");
    EXPECT_EQ(snap.StepID, "nethealth");
    EXPECT_EQ(snap.GlobalState, c.wantState);
    EXPECT_TRUE(snap.Error.starts_with(c.wantErrorPrefix)) << snap.Error;
    // An empty wantErrorPart is found at position 0 of any text, so cases without one pass here.
    EXPECT_NE(snap.Error.find(c.wantErrorPart), std::string::npos) << snap.Error;
    // An empty prefix also matches any error, so cases that expect success need this stricter
    // check.
    if (c.wantErrorPrefix.empty()) {
      EXPECT_EQ(snap.Error, "");
    }
    ASSERT_TRUE(snap.Issues.has_value());
    EXPECT_EQ(describe(snap.Issues), c.wantIssues);
  }
}

TEST(FilterTree, LooksNoDeeperThan256Levels) {
  // Built bottom-up and taken apart top-down, so no recursion here goes deep.
  const auto chain = [](std::size_t levels) {
    // `levels` counts the root that filterTree is given separately: chain(256) is the deepest node
    // under 254 normal ones, and the root makes 256.
    json::List<ServiceNode> below = std::vector<ServiceNode>{{"deep", "degraded", std::nullopt}};
    for (std::size_t i = 2; i < levels; ++i) {
      below = std::vector<ServiceNode>{{"n", "OK", std::move(below)}};
    }
    return below;
  };
  // Following the first child is enough, because each node of a chain has at most one. Nothing
  // kept gives 0.
  const auto depthOf = [](const std::optional<Issue>& issue) {
    std::size_t depth = 0;
    for (const Issue* node = issue ? &*issue : nullptr; node != nullptr;
         node = node->Children ? &node->Children->front() : nullptr) {
      ++depth;
    }
    return depth;
  };
  // At 256 levels the degraded node is the last one looked at, and it keeps its whole line of
  // ancestors. One level more puts it out of reach, so a normal chain vanishes and a root that is
  // down stays alone.
  EXPECT_EQ(depthOf(filterTree("root", "OK", chain(256))), 256u);
  EXPECT_EQ(depthOf(filterTree("root", "OK", chain(257))), 0u);
  EXPECT_EQ(depthOf(filterTree("root", "down", chain(257))), 1u);
}

TEST(Capture, ConnectionFailureIsUnreachable) {
  std::string url;
  {
    FakeStatusPage closed(200, "{}");
    // The address is taken while the page runs, so it names a port that was open a moment ago and
    // refuses connections once the block ends.
    url = closed.url();
  }  // the port is closed again
  Snapshot snap = NewCollector(url).Capture("end");
  EXPECT_EQ(snap.GlobalState, "unreachable");
  EXPECT_TRUE(snap.Error.starts_with("falha de conexão: Get \"" + url + "\": ")) << snap.Error;
}

}  // namespace
}  // namespace kavrilo::statuspage
