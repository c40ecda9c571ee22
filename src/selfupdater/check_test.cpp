/*
 * Checks the update decision against a loopback server whose /version gives one fixed status and
 * body. Each case starts its own server, calls CheckForUpdate and compares the error and all four
 * fields of the result. Two further tests cover a build that must not ask and a server that cannot
 * be reached.
 */
#include "selfupdater/check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>

#include "support/loopback_server.h"

namespace kavrilo::selfupdater {
namespace {

using ::testing::StartsWith;

// A server whose /version answers with the given status and body.
class VersionServer {
 public:
  VersionServer(int status, std::string body) {
    // Status and body are captured by value because the handler runs long after the constructor's
    // parameters are gone.
    server_.server().Get("/version",
                         [this, status, body](const httplib::Request&, httplib::Response& res) {
                           ++requests;
                           res.status = status;
                           res.set_content(body, "application/json");
                         });
    server_.Start();
  }
  std::string base() const {
    std::string url = server_.url("");
    url.pop_back();  // the base address has no trailing slash
    return url;
  }
  // Atomic because the handler counts on the server's side while the test reads it. It is declared
  // before server_, so it is destroyed after it.
  std::atomic<int> requests{0};

 private:
  testing::LoopbackServer server_;
};

// The texts go in unescaped, so they must hold no quotes or backslashes. The "extra" key shows
// that an unknown member does not upset the decoding.
std::string versionBody(const std::string& latest, const std::string& minimum) {
  return R"({"latest_client_version":")" + latest + R"(","min_client_version":")" + minimum +
         R"(","extra":1})";
}

TEST(CheckForUpdate, DecisionsFromTheServersVersions) {
  struct Case {
    std::string name;
    std::string current;
    int status;
    std::string body;
    bool wantAvailable, wantMandatory;
    std::string wantLatest;
    // A prefix, because some messages end in the JSON decoder's or the HTTP client's own words.
    std::string wantError;  // prefix; empty: success
  };
  // Available and Mandatory vary independently: latest 1.0.0 with minimum 1.1.0 is mandatory but
  // not available to a 1.0.0 client. The oversized answer is 65537 blanks, one over the limit, and
  // fails as a read error before any decoding.
  const Case cases[] = {
      {"same version", "1.0.0", 200, versionBody("1.0.0", ""), false, false, "1.0.0", ""},
      {"newer, still accepted", "1.0.0", 200, versionBody("1.2.0", "1.0.0"), true, false, "1.2.0",
       ""},
      {"newer and required", "1.0.0", 200, versionBody("1.2.0", "1.1.0"), true, true, "1.2.0", ""},
      {"required without available", "1.0.0", 200, versionBody("1.0.0", "1.1.0"), false, true,
       "1.0.0", ""},
      {"older server version", "1.0.0", 200, versionBody("0.9.0", ""), false, false, "0.9.0", ""},
      {"pre-release of the next version", "1.0.0", 200, versionBody("v1.1.0-rc.1", ""), true, false,
       "v1.1.0-rc.1", ""},
      {"minimum not a version is ignored", "1.0.0", 200, versionBody("1.2.0", "abc"), true, false,
       "1.2.0", ""},
      {"missing keys read as empty", "1.0.0", 200, "{}", false, false, "",
       "falha ao analisar a versão do servidor: versão inválida: \"\""},
      {"latest not a version", "1.0.0", 200, versionBody("abc", ""), false, false, "abc",
       "falha ao analisar a versão do servidor: versão inválida: \"abc\""},
      {"404", "1.0.0", 404, "not here", false, false, "",
       "servidor retornou status 404 ao checar a versão"},
      {"not JSON", "1.0.0", 200, "<html>", false, false, "",
       "falha ao decodificar a resposta de versão: json: "},
      {"answer beyond the size limit", "1.0.0", 200, std::string(kMaxVersionAnswerBytes + 1, ' '),
       false, false, "", "falha ao decodificar a resposta de versão: Get "},
      {"current version unreadable", "one", 200, versionBody("1.0.0", ""), false, false, "",
       "falha ao analisar a versão atual do cliente: versão inválida: \"one\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VersionServer server(c.status, c.body);
    auto [check, err] = CheckForUpdate(server.base(), c.current);
    if (c.wantError.empty()) {
      ASSERT_FALSE(err) << err.message();
    } else {
      ASSERT_TRUE(err);
      EXPECT_THAT(err.message(), StartsWith(c.wantError));
    }
    // Compared after failures too: the flags must stay false, and the latest version must be the
    // server's text once it was decoded, even if it is no version.
    EXPECT_EQ(check.Available, c.wantAvailable);
    EXPECT_EQ(check.Mandatory, c.wantMandatory);
    EXPECT_EQ(check.LatestVersion, c.wantLatest);
    EXPECT_EQ(check.CurrentVersion, c.current);
  }
}

// The server offers a version that would be both available and mandatory, so a request made by
// mistake would show in the flags as well as in the count.
TEST(CheckForUpdate, ADevelopmentBuildAsksNothing) {
  VersionServer server(200, versionBody("9.9.9", "9.0.0"));
  auto [check, err] = CheckForUpdate(server.base(), "dev");
  EXPECT_FALSE(err);
  EXPECT_FALSE(check.Available);
  EXPECT_FALSE(check.Mandatory);
  EXPECT_EQ(check.LatestVersion, "");
  EXPECT_EQ(check.CurrentVersion, "dev");
  EXPECT_EQ(server.requests, 0);
}

// Needs nothing to be listening on port 9 of this machine.
TEST(CheckForUpdate, AnUnreachableServer) {
  auto [check, err] = CheckForUpdate("http://127.0.0.1:9", "1.0.0");
  ASSERT_TRUE(err);
  EXPECT_THAT(err.message(), StartsWith("não foi possível consultar a versão do servidor: Get "));
}

}  // namespace
}  // namespace kavrilo::selfupdater
