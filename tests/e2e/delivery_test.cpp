// The run's upload and save, and the update command, through the built
// executable against loopback servers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>

#include "devserver/version_stub.h"
#include "platform/process/command_runner.h"
#include "selfupdater/artefact.h"
#include "selfupdater/sha256.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"

namespace kavrilo {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// The binary is a parameter because the update test runs a scratch copy instead of the built
// client. Only serverAPI varies between tests; the token given here is the one the upload handler
// expects in its Authorization header.
platform::RunResult kavrilo(const std::string& binary, const std::vector<std::string>& args,
                            const fs::path& workingDir, const std::string& serverAPI) {
  auto [result, err] = platform::Run(
      binary, args,
      {.extraEnv = {"STATUS_PAGE_API_URL=", "KAVRILO_SERVER_API=" + serverAPI,
                    "KAVRILO_PUBLIC_URL=http://127.0.0.1:9",
                    "KAVRILO_ESTADUAL_URL=http://127.0.0.1:9", "KAVRILO_API_KEY=e2e-token"},
       .workingDir = workingDir.string()});
  return result;
}

// Cuts the last character of url(""), so the base has no closing slash, like the other addresses
// handed to the client.
std::string baseOf(const testing::LoopbackServer& server) {
  std::string url = server.url("");
  url.pop_back();
  return url;
}

// Matches by prefix and suffix alone, so it also lists names the client would not write, such as
// report-final.json. Directory order is unspecified, hence the sort.
std::vector<std::string> reportFilesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.starts_with("report-") && name.ends_with(".json")) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Follows one run from first save to cleanup. The upload handler looks at the disk while the
// client is still waiting for its answer, which is the only moment that shows whether the first
// save came before the upload.
TEST(RunDelivery, SavesUploadsThenSavesAgainWithTheLocatorAndCleansUp) {
  testing::LoopbackServer server;
  testing::TempDir dir;
  std::mutex mu;
  std::vector<std::string> bodies;
  std::string savedDuringUpload;
  server.server().Post("/report", [&](const httplib::Request& req, httplib::Response& res) {
    // The handler runs on a server thread, so the lock covers both bodies and savedDuringUpload.
    std::lock_guard lock(mu);
    bodies.push_back(req.body);
    // The run is on disk before the upload starts, so an interrupted upload
    // cannot cost it.
    const std::string id = nlohmann::json::parse(req.body)["report"]["id"];
    // The file name is built from the id in the request body, which ties the saved report to the
    // one being uploaded.
    const fs::path saved = dir.path() / ("report-" + id + ".json");
    if (fs::exists(saved)) savedDuringUpload = testing::ReadFile(saved);
    EXPECT_EQ(req.get_header_value("Authorization"), "Bearer e2e-token");
    res.status = 201;
    res.set_content(R"({"success":true,"message":"Relatório recebido","public_id":"LOC-42"})",
                    "application/json");
  });
  server.Start();

  // The 32-character ids give these files the shape of the client's own report names, which makes
  // them candidates for cleanup.
  const std::string oldest = "report-" + std::string(32, 'a') + ".json";
  const std::string older = "report-" + std::string(32, 'b') + ".json";
  // Setting the times by hand makes the order certain: oldest is 61 minutes old, older 60 minutes,
  // and report-final.json two hours.
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
  // Reports of earlier runs that reached the server: they carry their locator.
  const std::string uploaded = R"({"report":{"id":"x","public_id":"LOC-1"}})";
  fs::last_write_time(dir.WriteFile(oldest, uploaded), old - std::chrono::minutes(1));
  fs::last_write_time(dir.WriteFile(older, uploaded), old);
  // A name this program never writes is the user's, however old.
  fs::last_write_time(dir.WriteFile("report-final.json", "{}"), old - std::chrono::hours(1));

  auto run = kavrilo(KAVRILO_BINARY, {"run", "--steps", "0"}, dir.path(), baseOf(server));
  ASSERT_EQ(run.exitCode, 0) << run.stderrText;

  auto files = reportFilesIn(dir.path());
  // Three files were planted and the run adds one, which makes four; cleanup removes only oldest.
  // Taking away older and report-final.json then leaves the new report alone.
  ASSERT_EQ(files.size(), 3u);
  std::erase(files, older);
  std::erase(files, "report-final.json");
  ASSERT_EQ(files.size(), 1u) << "the newer of the older files is kept";
  // "report-" is 7 characters long, and the 32 after it are the id.
  const std::string id = files[0].substr(7, 32);
  EXPECT_THAT(run.stderrText, HasSubstr("INFO: Limpando relatório antigo: " + oldest));

  auto doc = nlohmann::json::parse(testing::ReadFile(dir.path() / files[0]));
  EXPECT_EQ(doc["report"]["id"], id);
  EXPECT_EQ(doc["report"]["public_id"], "LOC-42");
  EXPECT_EQ(doc["report"]["source"]["type"], "cli");

  std::lock_guard lock(mu);
  // A single body means the accepted upload was not sent again.
  ASSERT_EQ(bodies.size(), 1u);
  // The locator comes from the server's answer, so neither the uploaded body nor the copy saved
  // before it can hold one. Only the final file does.
  EXPECT_EQ(bodies[0].find("public_id"), std::string::npos);
  ASSERT_FALSE(savedDuringUpload.empty()) << "saved only after the upload";
  EXPECT_EQ(nlohmann::json::parse(savedDuringUpload)["report"]["id"], id);
  EXPECT_EQ(savedDuringUpload.find("public_id"), std::string::npos);

  // The upload lines come first on standard output, the detailed text after them.
  EXPECT_TRUE(run.stdoutText.starts_with("INFO: Enviando")) << run.stdoutText;
  // The match runs across the line break, so it fails if anything is printed between the success
  // line and the rule that opens the detailed text.
  EXPECT_THAT(run.stdoutText, HasSubstr("✅ Relatório enviado com sucesso!\n-----"));
  EXPECT_THAT(run.stdoutText, HasSubstr("INFO: Enviando relatório para o servidor central...\n"
                                        "SUCESSO: Relatório recebido (PublicID: LOC-42 - ID: " +
                                        id + ")\n✅ Relatório enviado com sucesso!\n"));
}

TEST(RunDelivery, AnOutputFileIsWrittenAloneAndNothingIsCleaned) {
  testing::LoopbackServer server;
  server.server().Post("/report", [](const httplib::Request&, httplib::Response& res) {
    res.status = 201;
    res.set_content(R"({"public_id":"LOC-1"})", "application/json");
  });
  server.Start();
  testing::TempDir dir;
  for (const char* name : {"report-a.json", "report-b.json", "report-c.json"}) {
    dir.WriteFile(name, "{}");
  }

  auto run = kavrilo(KAVRILO_BINARY, {"run", "--steps", "0", "--output", "out.json"}, dir.path(),
                     baseOf(server));
  ASSERT_EQ(run.exitCode, 0) << run.stderrText;
  // Three is the number planted above: nothing was deleted, and no report-<id>.json was written
  // beside out.json, which the filter does not count.
  EXPECT_EQ(reportFilesIn(dir.path()).size(), 3u);
  auto doc = nlohmann::json::parse(testing::ReadFile(dir.path() / "out.json"));
  // The locator is known only after the upload, so its presence shows that the named file was
  // written after the server answered.
  EXPECT_EQ(doc["report"]["public_id"], "LOC-1");
}

std::string sha256Of(const std::string& bytes) {
  selfupdater::Sha256 hash;
  hash.Update(bytes);
  return hash.HexDigest().value;
}

// A version and download server for the command-line client.
class UpdateServer {
 public:
  // The handlers capture their strings by value because they go on serving after the constructor's
  // parameters are gone. The routes are registered before Start(), so no request can arrive ahead
  // of them.
  UpdateServer(std::string latest, std::string artefact, std::string digest) {
    server_.server().Get("/version", [latest](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"latest_client_version":")" + latest + R"(","min_client_version":""})",
                      "application/json");
    });
    server_.server().Get("/download/kavrilo-cli-linux-amd64",
                         [artefact](const httplib::Request&, httplib::Response& res) {
                           res.set_content(artefact, "application/octet-stream");
                         });
    server_.server().Get("/download/kavrilo-cli-linux-amd64.sha256",
                         [digest](const httplib::Request&, httplib::Response& res) {
                           res.set_content(digest, "text/plain");
                         });
    server_.Start();
  }
  std::string base() const { return baseOf(server_); }

 private:
  testing::LoopbackServer server_;
};

// A scratch copy of the built client that an update may replace.
fs::path copyOfClient(const testing::TempDir& dir) {
  // The update command replaces the executable it runs from, so working on a copy keeps
  // KAVRILO_BINARY intact for the other tests.
  const fs::path copy = dir.path() / "kavrilo";
  fs::copy_file(KAVRILO_BINARY, copy);
  // This is mode 0750. The update test expects exactly these bits afterwards, whether or not the
  // file was replaced.
  fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  return copy;
}

// The whole output is compared, so a changed label, order or line break fails as well as a wrong
// version.
TEST(UpdateCommand, CheckPrintsTheVersions) {
  struct Case {
    std::string latest;
    std::string wantOut;
    int wantStatus;  // scripts tell an available update by the status alone
  };
  const Case cases[] = {
      {"1.2.0",
       "Versão atual: 1.0.0\nVersão mais recente: 1.2.0\nAtualização disponível: sim\n"
       "Atualização obrigatória: não\n",
       3},
      {"1.0.0",
       "Versão atual: 1.0.0\nVersão mais recente: 1.0.0\nAtualização disponível: não\n"
       "Atualização obrigatória: não\n",
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.latest);
    UpdateServer server(c.latest, "", "");
    testing::TempDir dir;
    auto run = kavrilo(KAVRILO_BINARY, {"update", "--check"}, dir.path(), server.base());
    EXPECT_EQ(run.exitCode, c.wantStatus) << run.stderrText;
    EXPECT_EQ(run.stdoutText, c.wantOut);
  }
}

// Each case gets its own server and its own copy of the client, then checks four things: the exit
// status, whether the executable was replaced, its permissions, and what is left in the directory.
TEST(UpdateCommand, InstallsAVerifiedUpdateOverItself) {
  const std::string newClient =
      *devserver::VersionStubExecutable(selfupdater::BuildArch(), "1.2.0");
  const std::string empty;
  struct Case {
    std::string name;
    std::string latest, artefact, digest;
    int wantExit;
    bool wantReplaced;
    std::string wantInStderr;
  };
  const Case cases[] = {
      {"newer and verified", "1.2.0", newClient, sha256Of(newClient), 0, true, ""},
      {"digest mismatch", "1.2.0", newClient, sha256Of(newClient) + "\n", 1, false,
       "kavrilo: falha na verificação de integridade (checksum mismatch)\n"},
      {"already current", "1.0.0", newClient, sha256Of(newClient), 0, false, ""},
      // A published empty file with its own digest is not a client.
      {"empty artefact", "1.2.0", empty, sha256Of(empty), 1, false,
       "kavrilo: falha ao aplicar a atualização: o arquivo baixado não é um executável válido: "
       "está vazio\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UpdateServer server(c.latest, c.artefact, c.digest);
    testing::TempDir dir;
    const fs::path client = copyOfClient(dir);
    // Taken before the run, so that a client which should stay untouched can be compared with
    // itself afterwards.
    struct stat before {};
    ASSERT_EQ(::stat(client.c_str(), &before), 0);

    auto run = kavrilo(client.string(), {"update"}, dir.path(), server.base());
    EXPECT_EQ(run.exitCode, c.wantExit) << run.stderrText;
    struct stat after {};
    ASSERT_EQ(::stat(client.c_str(), &after), 0);
    if (c.wantReplaced) {
      // Comparing the bytes shows that the published artefact was installed whole, which the exit
      // status alone would not prove.
      EXPECT_EQ(testing::ReadFile(client), newClient);
    } else {
      // The same file, never written: a replacement is a new file renamed over it.
      EXPECT_EQ(after.st_ino, before.st_ino);
      // A write in place would keep the inode, so the size and the modification time are compared
      // too.
      EXPECT_EQ(after.st_size, before.st_size);
      EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    }
    // Checked in every case: a replacement is a new file and has these bits only if the updater
    // gives them to it.
    EXPECT_EQ(fs::status(client).permissions(),
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    EXPECT_THAT(run.stderrText, HasSubstr(c.wantInStderr));
    // The client must be the only entry left, so a temporary download that stays behind fails the
    // test, after a refused update as much as after an installed one.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
  }
}

TEST(UpdateCommand, AnUnreachableServerFailsWithOneLine) {
  testing::TempDir dir;
  auto run = kavrilo(KAVRILO_BINARY, {"update", "--check"}, dir.path(), "http://127.0.0.1:9");
  EXPECT_EQ(run.exitCode, 1);
  // Only the start is fixed, because the text after the colon gives the cause of the connection
  // failure.
  EXPECT_THAT(run.stderrText,
              ::testing::StartsWith("kavrilo: não foi possível consultar a versão do servidor: "));
  // Nothing is printed on standard output, so a script that reads the versions from there cannot
  // take a failure for an answer.
  EXPECT_EQ(run.stdoutText, "");
}

}  // namespace
}  // namespace kavrilo
