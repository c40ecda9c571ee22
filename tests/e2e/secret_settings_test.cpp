// Secrets in the settings, through the built executable against a loopback
// report server: a key that would break its header line is refused at start,
// and a password in the server address reaches neither the output nor the
// saved report.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include "platform/process/command_runner.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"

namespace kavrilo {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

TEST(SecretSettings, RefusedKeyAndServerPasswordStayOutOfRequestsAndRecords) {
  testing::LoopbackServer server;
  std::mutex mu;
  std::vector<httplib::Request> requests;
  server.server().Post("/report", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mu);
    requests.push_back(req);
    if (requests.size() == 1) {
      // A busy answer whose body breaks off: its error names the URL.
      res.status = 503;
      res.set_content_provider(
          100, "application/json",
          [](std::size_t, std::size_t, httplib::DataSink& sink) {
            sink.write("{", 1);
            return false;
          },
          nullptr);
      return;
    }
    res.status = 201;
    res.set_content(R"({"public_id":"LOC-7"})", "application/json");
  });
  server.Start();
  const std::string plain = server.url("");
  const std::string withPassword = "http://user:secret@" + plain.substr(7, plain.size() - 8);
  testing::TempDir dir;

  auto [run, err] =
      platform::Run(KAVRILO_BINARY, {"run", "--steps", "0", "--output", "out.json"},
                    {.extraEnv = {"STATUS_PAGE_API_URL=", "KAVRILO_SERVER_API=" + withPassword,
                                  "KAVRILO_PUBLIC_URL=http://127.0.0.1:9",
                                  "KAVRILO_ESTADUAL_URL=http://127.0.0.1:9",
                                  "KAVRILO_API_KEY=tok\r\nX-Injected: yes"},
                     .workingDir = dir.path().string()});
  ASSERT_EQ(run.exitCode, 0) << run.stderrText;

  EXPECT_THAT(run.stderrText,
              HasSubstr("AVISO (config): A variável de ambiente 'KAVRILO_API_KEY' contém "
                        "caracteres de controle e foi ignorada; nenhuma chave será enviada\n"));
  EXPECT_THAT(run.stderrText, HasSubstr("Falha no envio (Tentativa 1/4): erro ao ler resposta: "
                                        "Post \"" +
                                        plain + "report\": "));
  const std::string saved = testing::ReadFile(dir.path() / "out.json");
  EXPECT_THAT(saved, HasSubstr("LOC-7"));
  for (const std::string& text : {run.stdoutText, run.stderrText, saved}) {
    EXPECT_THAT(text, Not(HasSubstr("secret")));
    EXPECT_THAT(text, Not(HasSubstr("Injected")));
  }

  std::lock_guard lock(mu);
  ASSERT_EQ(requests.size(), 2u);
  for (const httplib::Request& req : requests) {
    EXPECT_EQ(req.get_header_value("Authorization"), "Bearer");
    EXPECT_FALSE(req.has_header("X-Injected"));
    EXPECT_THAT(req.body, Not(HasSubstr("secret")));
  }
}

}  // namespace
}  // namespace kavrilo
