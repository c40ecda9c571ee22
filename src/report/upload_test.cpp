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

struct Answer {
  int status;
  std::string body;
};

// A report server that gives its answers in turn (the last one repeats) and
// keeps the requests it received.
class ReportServer {
 public:
  explicit ReportServer(std::vector<Answer> answers) : answers_(std::move(answers)) {
    server_.server().Post("/report", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mu_);
      requests_.push_back(req);
      const Answer& a = answers_[std::min(requests_.size(), answers_.size()) - 1];
      res.status = a.status;
      std::string body = a.body;
      if (auto at = body.find("$AUTH"); at != std::string::npos) {
        body.replace(at, 5, req.get_header_value("Authorization"));
      }
      res.set_content(body, "application/json");
    });
    server_.Start();
  }
  std::string base() const { return server_.url(""); }
  std::vector<httplib::Request> requests() {
    std::lock_guard lock(mu_);
    return requests_;
  }

 private:
  std::vector<Answer> answers_;
  std::mutex mu_;
  std::vector<httplib::Request> requests_;
  testing::LoopbackServer server_;
};

std::string trimmedBase(std::string url) {
  if (url.ends_with("/")) url.pop_back();
  return url;
}

AnalyzedReport sampleReport() {
  AnalyzedReport r;
  r.Report.ID = "0123456789abcdef0123456789abcdef";
  r.Report.PublicID = "OLD-LOCATOR";
  return r;
}

TEST(Upload, AnswersRetriesAndErrors) {
  struct Case {
    std::string name;
    std::vector<Answer> answers;
    int maxAttempts;
    size_t wantRequests;
    std::vector<std::string> wantStatus;  // texts given to the callback
    std::vector<base::Duration> wantWaits;
    std::string wantError;  // empty: success
    APIResponse wantAnswer;
  };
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
      {"an answer beyond the size limit",
       {{200, std::string(kMaxUploadAnswerBytes + 1, 'x')}},
       1,
       1,
       {},
       {},
       "falha após 1 tentativas. Último erro: erro ao ler resposta: Post \"$BASE/report\": "
       "response body larger than 65536 bytes",
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReportServer server(c.answers);
    std::vector<std::string> statusTexts;
    std::vector<base::Duration> waits;
    auto [answer, err] = Upload(
        trimmedBase(server.base()), "s3cret-token", "1.0.0", c.maxAttempts,
        [&](const std::string& text) { statusTexts.push_back(text); }, sampleReport(),
        [&](base::Duration d) { waits.push_back(d); });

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
      if (auto at = want.find("$BASE"); at != std::string::npos) {
        want.replace(at, 5, trimmedBase(server.base()));
      }
      EXPECT_EQ(err.message(), want);
      EXPECT_THAT(err.message(), Not(HasSubstr("s3cret-token")));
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
  EXPECT_TRUE(
      req.body.starts_with(R"({"report":{"id":"0123456789abcdef0123456789abcdef","source")"))
      << req.body.substr(0, 120);
  EXPECT_EQ(req.body.find('\n'), std::string::npos);
  EXPECT_EQ(req.body.find("public_id"), std::string::npos);
  EXPECT_TRUE(nlohmann::json::accept(req.body));
}

TEST(Upload, AnEmptyTokenIsStillSentAsBearer) {
  ReportServer server({{201, "{}"}});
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
  report.Report.NetHealth.GatewayPing.PacketLossPercent = std::nan("");
  auto [answer, err] = Upload(trimmedBase(server.base()), "tok", "1.0.0", 4, nullptr, report,
                              [](base::Duration) { ADD_FAILURE() << "waited"; });
  ASSERT_TRUE(err);
  EXPECT_THAT(err.message(), ::testing::StartsWith("falha ao converter relatório para JSON: "));
  EXPECT_THAT(server.requests(), IsEmpty());
}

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
