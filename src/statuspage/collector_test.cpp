#include "statuspage/collector.h"

#include <gtest/gtest.h>

#include "support/loopback_server.h"

namespace kavrilo::statuspage {
namespace {

// A status page on loopback that answers every GET with the given status and body.
class FakeStatusPage {
 public:
  FakeStatusPage(int status, std::string body) {
    server_.server().Get("/api/status",
                         [status, body](const httplib::Request&, httplib::Response& res) {
                           res.status = status;
                           res.set_content(body, "application/json");
                         });
    server_.Start();
  }
  std::string url() const { return server_.url("/api/status"); }

 private:
  testing::LoopbackServer server_;
};

// The kept tree as "name(status)[children]" text, easy to compare in a table.
std::string describe(const json::List<Issue>& issues) {
  std::string out;
  if (!issues) return out;
  for (const auto& issue : *issues) {
    if (!out.empty()) out += ",";
    out += issue.Name + "(" + issue.Status + ")";
    if (issue.Children) out += "[" + describe(issue.Children) + "]";
  }
  return out;
}

TEST(Capture, NotConfigured) {
  Snapshot snap = NewCollector("").Capture("start");
  EXPECT_EQ(snap.StepID, "start");
  EXPECT_EQ(snap.GlobalState, "not_configured");
  EXPECT_EQ(snap.Error, "");
  ASSERT_TRUE(snap.Issues.has_value());
  EXPECT_TRUE(snap.Issues->empty());
  EXPECT_FALSE(snap.Timestamp.IsZero());
}

TEST(Capture, Answers) {
  struct Case {
    std::string name;
    int status;
    std::string body;
    std::string wantState;
    std::string wantErrorPrefix;
    std::string wantIssues;
  };
  const Case cases[] = {
      {"503", 503, "{}", "unreachable", "status page retornou HTTP 503", ""},
      {"not JSON", 200, "<html>oops</html>", "unreachable", "falha ao decodificar JSON: ", ""},
      {"wrong shape", 200, R"({"groups":"x"})", "unreachable", "falha ao decodificar JSON: ", ""},
      {"all operational", 200,
       R"({"last_updated":"x","global_state":"ok","groups":[
           {"name":"A","status":"operational","children":[{"name":"A1","status":"OK"}]},
           {"name":"B","status":"Normal"}]})",
       "ok", "", ""},
      {"nested problem under normal nodes", 200,
       R"({"global_state":"degraded","groups":[
           {"name":"G","status":"operational","children":[
             {"name":"C","status":"Normal","children":[{"name":"D","status":"degraded"}]},
             {"name":"E","status":"OK"}]}]})",
       "degraded", "", "G(operational)[C(Normal)[D(degraded)]]"},
      {"lower-case ok is a problem", 200,
       R"({"global_state":"","groups":[{"name":"G","status":"ok"}]})", "", "", "G(ok)"},
      {"problem group keeps only problem children", 200,
       R"({"global_state":"partial","groups":[
           {"name":"G","status":"major","children":[{"name":"X","status":"OK"}]},
           {"name":"H","status":"minor","extra":1}]})",
       "partial", "", "G(major),H(minor)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeStatusPage page(c.status, c.body);
    Snapshot snap = NewCollector(page.url()).Capture("nethealth");
    EXPECT_EQ(snap.StepID, "nethealth");
    EXPECT_EQ(snap.GlobalState, c.wantState);
    EXPECT_TRUE(snap.Error.starts_with(c.wantErrorPrefix)) << snap.Error;
    if (c.wantErrorPrefix.empty()) {
      EXPECT_EQ(snap.Error, "");
    }
    ASSERT_TRUE(snap.Issues.has_value());
    EXPECT_EQ(describe(snap.Issues), c.wantIssues);
  }
}

TEST(Capture, ConnectionFailureIsUnreachable) {
  std::string url;
  {
    FakeStatusPage closed(200, "{}");
    url = closed.url();
  }  // the port is closed again
  Snapshot snap = NewCollector(url).Capture("end");
  EXPECT_EQ(snap.GlobalState, "unreachable");
  EXPECT_TRUE(snap.Error.starts_with("falha de conexão: Get \"" + url + "\": ")) << snap.Error;
}

}  // namespace
}  // namespace kavrilo::statuspage
