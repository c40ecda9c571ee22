/*
 * Drives Upload and performSingleUpload over real HTTP against a server on the loopback interface,
 * checking both ends: what arrives there and which answer, error, retry texts and waits come back.
 * A test scripts the server with a list of answers, makes the call, then compares. Where a retry
 * can happen, the sleeper passed in only records, ignores or rejects the wait, so the back-off
 * costs no time. Handlers run on the server's threads, so the recorded requests are kept under a
 * mutex and handed to the test as a copy.
 */
#include "report/upload.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <nlohmann/json.hpp>

#include "support/loopback_server.h"

namespace kavrilo::report {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using namespace std::chrono_literals;

// One scripted response. It goes out as application/json even when the body is plain text, so what
// decides how the client reads it is the body itself.
struct Answer {
  int status;
  std::string body;
  std::string location = {};  // a Location header, for redirects
};

// The token as a JSON encoder that escapes '/' writes it.
std::string slashEscaped(std::string text) {
  // After the insertion the slash sits at at + 1, so the search resumes at at + 2; from at + 1 it
  // would find the same slash for ever. "a/b" becomes "a\/b": found at 1, moved to 2, next search
  // from 3.
  for (auto at = text.find('/'); at != std::string::npos; at = text.find('/', at + 2)) {
    text.insert(at, "\\");
  }
  return text;
}

// A report server that gives its answers in turn (the last one repeats) and
// keeps the requests it received. "$AUTH" in a body becomes the request's
// Authorization header, "$JSON_AUTH" the same with '/' written as "\/".
class ReportServer {
 public:
  // The handler captures `this`, so the object must stay where it was built. `answers` needs at
  // least one entry, because the handler indexes its last one.
  explicit ReportServer(std::vector<Answer> answers) : answers_(std::move(answers)) {
    server_.server().Post("/report", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mu_);
      // Recorded before the answer is chosen, so the size is at least 1 and the subtraction below
      // cannot wrap.
      requests_.push_back(req);
      // With two answers, requests 1, 2 and 3 get indexes 0, 1 and 1.
      const Answer& a = answers_[std::min(requests_.size(), answers_.size()) - 1];
      res.status = a.status;
      std::string body = a.body;
      const std::string auth = req.get_header_value("Authorization");
      // The replaced lengths, 10 here and 5 below, are those of the placeholders and must change
      // with them.
      if (auto at = body.find("$JSON_AUTH"); at != std::string::npos) {
        body.replace(at, 10, slashEscaped(auth));
      }
      if (auto at = body.find("$AUTH"); at != std::string::npos) body.replace(at, 5, auth);
      if (!a.location.empty()) res.set_header("Location", a.location);
      res.set_content(body, "application/json");
    });
    // Started last, once the route is registered.
    server_.Start();
  }
  std::string base() const { return server_.url(""); }
  // Returns a copy made under the lock, so a test can walk it without holding the mutex.
  std::vector<httplib::Request> requests() {
    std::lock_guard lock(mu_);
    return requests_;
  }

 private:
  std::vector<Answer> answers_;
  std::mutex mu_;
  std::vector<httplib::Request> requests_;
  // Declared last, so it is destroyed first, while the answers, the mutex and the requests its
  // handler uses still exist.
  testing::LoopbackServer server_;
};

// Upload appends "/report" itself, so a base ending in "/" would ask for "//report", which is not
// the route registered above.
std::string trimmedBase(std::string url) {
  if (url.ends_with("/")) url.pop_back();
  return url;
}

AnalyzedReport sampleReport() {
  AnalyzedReport r;
  r.Report.ID = "0123456789abcdef0123456789abcdef";
  // Set as in a report read back from disk, so that the document test can see Upload drop it.
  r.Report.PublicID = "OLD-LOCATOR";
  return r;
}

// Each row fixes the whole course of one Upload call. In the first, attempt 1 gets 503 and waits 1
// << 0 = 1 s, attempt 2 gets 503 and waits 1 << 1 = 2 s, and attempt 3 gets 201 and returns: three
// requests, two texts, two waits. A call that fails n times in all announces and waits n - 1
// times, since nothing follows the last attempt.
TEST(Upload, AnswersRetriesAndErrors) {
  struct Case {
    std::string name;
    std::vector<Answer> answers;
    int maxAttempts;
    size_t wantRequests;
    std::vector<std::string> wantStatus;  // texts given to the callback
    std::vector<base::Duration> wantWaits;
    std::string wantError;  // empty: success
    // Compared only when wantError is empty.
    APIResponse wantAnswer;
  };
  // A row with one answer gets it on every attempt. An empty or non-JSON body fails to decode, so
  // the status alone sets Success and the raw body becomes the message; a decoded "success": false
  // is returned as it came, without a retry. The size rows lie on both sides of the limit: 1048577
  // bytes is one too many, 900 * 1024 plus the envelope fits. In the 301 row the second answer
  // comes from the same address, because the client retries there instead of following Location.
  const Case cases[] = {
      {"busy twice, then stored",
       {{503, R"({"success":false,"message":"ocupado"})"},
        {503, R"({"success":false,"message":"ocupado"})"},
        {201, R"({"success":true,"message":"ok","report_id":"r-9","public_id":"ABC123"})"}},
       4,
       3,
       {"Falha no envio (Tentativa 1/4): servidor ocupado ou instável (503): ocupado. "
        "Retentando em 1s...",
        "Falha no envio (Tentativa 2/4): servidor ocupado ou instável (503): ocupado. "
        "Retentando em 2s..."},
       {1s, 2s},
       "",
       {.Success = true, .Message = "ok", .ReportID = "r-9", .PublicID = "ABC123"}},
      {"2xx with an empty body", {{200, ""}}, 4, 1, {}, {}, "", {.Success = true}},
      {"2xx with a body that is not JSON",
       {{202, "stored, thanks"}},
       4,
       1,
       {},
       {},
       "",
       {.Success = true, .Message = "stored, thanks"}},
      {"2xx saying it failed, with a locator",
       {{200, R"({"success":false,"message":"parcial","public_id":"XYZ"})"}},
       4,
       1,
       {},
       {},
       "",
       {.Success = false, .Message = "parcial", .PublicID = "XYZ"}},
      {"rejected every time",
       {{400, R"({"success":false,"message":"relatório inválido"})"}},
       4,
       4,
       {"Falha no envio (Tentativa 1/4): envio rejeitado (400): relatório inválido. Retentando "
        "em 1s...",
        "Falha no envio (Tentativa 2/4): envio rejeitado (400): relatório inválido. Retentando "
        "em 2s...",
        "Falha no envio (Tentativa 3/4): envio rejeitado (400): relatório inválido. Retentando "
        "em 4s..."},
       {1s, 2s, 4s},
       "falha após 4 tentativas. Último erro: envio rejeitado (400): relatório inválido",
       {}},
      {"a maximum of 1 neither announces nor waits",
       {{429, "slow down"}},
       1,
       1,
       {},
       {},
       "falha após 1 tentativas. Último erro: servidor ocupado ou instável (429): slow down",
       {}},
      {"a maximum of 0 means 4",
       {{500, ""}},
       0,
       4,
       {"Falha no envio (Tentativa 1/4): servidor ocupado ou instável (500): . Retentando em "
        "1s...",
        "Falha no envio (Tentativa 2/4): servidor ocupado ou instável (500): . Retentando em "
        "2s...",
        "Falha no envio (Tentativa 3/4): servidor ocupado ou instável (500): . Retentando em "
        "4s..."},
       {1s, 2s, 4s},
       "falha após 4 tentativas. Último erro: servidor ocupado ou instável (500): ",
       {}},
      {"an answer echoing the token has it masked",
       {{401, R"({"message":"token $AUTH recusado"})"}},
       1,
       1,
       {},
       {},
       "falha após 1 tentativas. Último erro: envio rejeitado (401): token Bearer *** recusado",
       {}},
      {"a rejection beyond the size limit",
       {{400, std::string(kMaxUploadAnswerBytes + 1, 'x')}},
       1,
       1,
       {},
       {},
       "falha após 1 tentativas. Último erro: erro ao ler resposta: Post \"$BASE/report\": "
       "response body larger than 1048576 bytes",
       {}},
      // The server stored the report: sending it again would store it again.
      {"a 2xx beyond the size limit is stored, not retried",
       {{200, std::string(kMaxUploadAnswerBytes + 1, 'x')}},
       4,
       1,
       {},
       {},
       "",
       {.Success = true, .Message = std::string(kUnreadableAnswer)}},
      {"a long 2xx answer within the limit is read",
       {{201, R"({"success":true,"message":")" + std::string(900 * 1024, 'm') +
                  R"(","public_id":"LONG1"})"}},
       4,
       1,
       {},
       {},
       "",
       {.Success = true, .Message = std::string(900 * 1024, 'm'), .PublicID = "LONG1"}},
      {"a moved report address is a failed attempt, not a GET elsewhere",
       {{301, "", "/elsewhere"}, {201, R"({"message":"ok","public_id":"P2"})"}},
       4,
       2,
       {"Falha no envio (Tentativa 1/4): envio rejeitado (301): . Retentando em 1s..."},
       {1s},
       "",
       {.Message = "ok", .PublicID = "P2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new server for each row, so its request count and its place in the answers start from
    // zero.
    ReportServer server(c.answers);
    std::vector<std::string> statusTexts;
    std::vector<base::Duration> waits;
    // Upload calls both callbacks on this thread before it returns, so the vectors need no lock.
    auto [answer, err] = Upload(
        trimmedBase(server.base()), "s3cret-token", "1.0.0", c.maxAttempts,
        [&](const std::string& text) { statusTexts.push_back(text); }, sampleReport(),
        [&](base::Duration d) { waits.push_back(d); });

    // Counted by the server, so a report sent again after a 2xx would show here even if the
    // returned answer looked right.
    EXPECT_EQ(server.requests().size(), c.wantRequests);
    EXPECT_EQ(statusTexts, c.wantStatus);
    EXPECT_EQ(waits, c.wantWaits);
    if (c.wantError.empty()) {
      ASSERT_FALSE(err) << err.message();
      EXPECT_EQ(answer.Success, c.wantAnswer.Success);
      EXPECT_EQ(answer.Message, c.wantAnswer.Message);
      EXPECT_EQ(answer.ReportID, c.wantAnswer.ReportID);
      EXPECT_EQ(answer.PublicID, c.wantAnswer.PublicID);
    } else {
      ASSERT_TRUE(err);
      std::string want = c.wantError;
      // The address is known only once the server is built, so the table holds "$BASE" in its
      // place.
      if (auto at = want.find("$BASE"); at != std::string::npos) {
        want.replace(at, 5, trimmedBase(server.base()));
      }
      EXPECT_EQ(err.message(), want);
      EXPECT_THAT(err.message(), Not(HasSubstr("s3cret-token")));
    }
  }
}

// Unlike 301, a 307 asks the client to repeat the same method and body at the new address, so
// following it would hand over the whole report.
TEST(Upload, ATemporaryRedirectNeverCarriesTheReportToAnotherHost) {
  testing::LoopbackServer other;
  int otherRequests = 0;
  other.server().Post("/report", [&](const httplib::Request&, httplib::Response& res) {
    ++otherRequests;
    res.set_content(R"({"message":"ok","public_id":"STOLEN"})", "application/json");
  });
  other.Start();
  // The other server is started first because its address goes into this answer; the answer
  // repeats, so both attempts are redirected.
  ReportServer server({{307, "", other.url("/report")}});

  // A null status callback is allowed: Upload tests it before each announcement.
  auto [answer, err] = Upload(trimmedBase(server.base()), "s3cret-token", "1.0.0", 2, nullptr,
                              sampleReport(), [](base::Duration) {});
  ASSERT_TRUE(err);
  EXPECT_EQ(err.message(), "falha após 2 tentativas. Último erro: envio rejeitado (307): ");
  EXPECT_EQ(server.requests().size(), 2u);
  EXPECT_EQ(otherRequests, 0);
}

// Two attempts are allowed so that a rejected row also produces one retry text, which must be
// masked as well as the final error.
TEST(Upload, TheTokenIsMaskedInTheDecodedAnswer) {
  struct Case {
    std::string name;
    std::string token;
    Answer answer;
    std::string wantMessage;  // of the answer, or of the last error when not 2xx
  };
  // A token "a/b" echoed as "a\/b" does not match in the raw body, only after JSON decoding, so
  // these rows fail if masking moves ahead of the decoder. The one-letter rows need whole-word
  // masking: "k" goes after "Bearer " but stays inside "ok".
  const Case cases[] = {
      {"echoed with '/' escaped, stored",
       "s3cr3t/T0ken/abc",
       {201, R"({"message":"recebido de $JSON_AUTH","report_id":"$JSON_AUTH"})"},
       "recebido de Bearer ***"},
      {"echoed with '/' escaped, rejected",
       "s3cr3t/T0ken/abc",
       {400, R"({"message":"token $JSON_AUTH recusado"})"},
       "falha após 2 tentativas. Último erro: envio rejeitado (400): token Bearer *** recusado"},
      {"echoed in a body that is not JSON",
       "s3cr3t/T0ken/abc",
       {202, "got $AUTH"},
       "got Bearer ***"},
      {"a one-letter token is masked as a word",
       "k",
       {201, R"({"message":"de $AUTH"})"},
       "de Bearer ***"},
      {"a one-letter token leaves words alone", "k", {201, R"({"message":"ok"})"}, "ok"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReportServer server({c.answer});
    std::vector<std::string> statusTexts;
    auto [answer, err] = Upload(
        trimmedBase(server.base()), c.token, "1.0.0", 2,
        [&](const std::string& text) { statusTexts.push_back(text); }, sampleReport(),
        [](base::Duration) {});
    // One column serves both outcomes: the error text for a rejected row, the answer's message for
    // a stored one.
    EXPECT_EQ(err ? err.message() : answer.Message, c.wantMessage);
    // A one-letter token is left out because a plain substring search would also hit that letter
    // inside ordinary words.
    if (c.token.size() > 1) {
      EXPECT_THAT(answer.ReportID, Not(HasSubstr(c.token)));
      for (const auto& text : statusTexts) EXPECT_THAT(text, Not(HasSubstr(c.token)));
    }
  }
}

TEST(Upload, SendsTheHeadersAndTheCompactDocumentWithoutLocator) {
  ReportServer server({{201, R"({"success":true,"message":"ok"})"}});
  ASSERT_FALSE(Upload(trimmedBase(server.base()), "tok", "1.0.0", 4, nullptr, sampleReport(),
                      [](base::Duration) {})
                   .error);
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& req = requests[0];
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.path, "/report");
  EXPECT_EQ(req.get_header_value("Content-Type"), "application/json");
  EXPECT_EQ(req.get_header_value("Authorization"), "Bearer tok");
  EXPECT_EQ(req.get_header_value("X-Client-Version"), "1.0.0");
  // The prefix shows the compact form, with no blank or line break between tokens, and "source"
  // directly after the id.
  EXPECT_TRUE(
      req.body.starts_with(R"({"report":{"id":"0123456789abcdef0123456789abcdef","source")"))
      << req.body.substr(0, 120);
  EXPECT_EQ(req.body.find('\n'), std::string::npos);
  EXPECT_EQ(req.body.find("public_id"), std::string::npos);
  // The checks above see only parts of the body; this one parses it to the end, so a truncated
  // document fails.
  EXPECT_TRUE(nlohmann::json::accept(req.body));
}

TEST(Upload, AnEmptyTokenIsStillSentAsBearer) {
  ReportServer server({{201, "{}"}});
  // The null sleeper works only because the maximum is 1: the loop ends before it would wait, and
  // calling an empty std::function throws.
  ASSERT_FALSE(
      Upload(trimmedBase(server.base()), "", "1.0.0", 1, nullptr, sampleReport(), nullptr).error);
  // The blank after "Bearer" is optional white space to the receiving server.
  const auto req = server.requests().at(0);
  EXPECT_TRUE(req.has_header("Authorization"));
  EXPECT_EQ(req.get_header_value("Authorization"), "Bearer");
}

TEST(Upload, NothingIsSentWhenTheDocumentCannotBeEncoded) {
  ReportServer server({{201, "{}"}});
  AnalyzedReport report = sampleReport();
  // JSON has no way to write NaN, so encoding fails, and Upload returns before it makes a client.
  report.Report.NetHealth.GatewayPing.PacketLossPercent = std::nan("");
  // Four attempts and a sleeper that fails the test show that an encoding error is not retried.
  auto [answer, err] = Upload(trimmedBase(server.base()), "tok", "1.0.0", 4, nullptr, report,
                              [](base::Duration) { ADD_FAILURE() << "waited"; });
  ASSERT_TRUE(err);
  EXPECT_THAT(err.message(), ::testing::StartsWith("falha ao converter relatório para JSON: "));
  EXPECT_THAT(server.requests(), IsEmpty());
}

// A token with a line break would end the Authorization line and start a
// header of its own: no such request leaves.
TEST(Upload, ATokenThatWouldBreakTheHeaderLineIsNeverSent) {
  // The server would accept the report, so a request that did leave would turn up as a success and
  // in the count below.
  ReportServer server({{201, "{}"}});
  // The explicit length keeps the text after the NUL; built from the pointer alone, the string
  // would end at "tok".
  const std::string tokens[] = {"tok\r\nX-Injected: yes", "tok\nX-Injected: yes",
                                std::string("tok\0X-Injected: yes", 20)};
  for (const std::string& token : tokens) {
    // PrintToString shows the control characters as escapes, which keeps the trace readable.
    SCOPED_TRACE(::testing::PrintToString(token));
    auto [answer, err] =
        Upload(trimmedBase(server.base()), token, "1.0.0", 1, nullptr, sampleReport(), nullptr);
    EXPECT_THAT(err.message(), HasSubstr("invalid header field value for \"Authorization\""));
    // The error may name the header but must not quote its value, which holds the token.
    EXPECT_THAT(err.message(), Not(HasSubstr("Injected")));
  }
  EXPECT_THAT(server.requests(), IsEmpty());
}

// Calls the single attempt directly, without Upload's retries and its "falha após" wrapping. It
// expects nothing to listen on that port, and compares only the start of the message because the
// rest depends on the system's own error.
TEST(PerformSingleUpload, ANetworkFailureIsAConnectionError) {
  const platform::HttpClient client({.timeout = 5s});
  auto [answer, err] =
      performSingleUpload(client, "http://127.0.0.1:9/report", "s3cret", "1.0.0", "{}");
  ASSERT_TRUE(err);
  EXPECT_THAT(err.message(),
              ::testing::StartsWith("erro de conexão: Post \"http://127.0.0.1:9/report\": "));
}

}  // namespace
}  // namespace kavrilo::report
