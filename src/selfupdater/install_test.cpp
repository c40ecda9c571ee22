#include "selfupdater/install.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>

#include "devserver/version_stub.h"
#include "platform/fs/executable_replacement.h"
#include "selfupdater/artefact.h"
#include "selfupdater/sha256.h"
#include "support/log_capture.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"

namespace kavrilo::selfupdater {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Makes a new Sha256 for each call, because HexDigest may be called only once per object.
std::string sha256Of(std::string_view bytes) {
  Sha256 hash;
  hash.Update(bytes);
  return hash.HexDigest().value;
}

// The cast to unsigned char matters: std::toupper is undefined for a negative char other than EOF.
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The version the download server announces, and a client that says it is
// that version.
const std::string kAnnounced = "1.2.0";
const std::string kNewBinary = *devserver::VersionStubExecutable(BuildArch(), kAnnounced);
const std::string kOldBinary = "#!/bin/sh\necho old\n";

struct Served {
  int status;
  std::string body;
};

// A download server for the cli artefact of this build and its digest, which
// announces kAnnounced (or answers `version` to /version).
class DownloadServer {
 public:
  DownloadServer(Served artefact, Served digest,
                 Served version = {200, R"({"latest_client_version":")" + kAnnounced + "\"}"}) {
    server_.server().Get("/version", [version](const httplib::Request&, httplib::Response& res) {
      res.status = version.status;
      res.set_content(version.body, "application/json");
    });
    const std::string path = "/download/" + ArtefactName("cli");
    server_.server().Get(path, [this, artefact](const httplib::Request&, httplib::Response& res) {
      ++artefactRequests;
      res.status = artefact.status;
      res.set_content(artefact.body, "application/octet-stream");
    });
    server_.server().Get(path + ".sha256",
                         [this, digest](const httplib::Request&, httplib::Response& res) {
                           ++digestRequests;
                           res.status = digest.status;
                           res.set_content(digest.body, "text/plain");
                         });
    server_.Start();
  }
  std::string base() const {
    std::string url = server_.url("");
    url.pop_back();
    return url;
  }
  std::atomic<int> artefactRequests{0}, digestRequests{0};

 private:
  // Declared after the counters and so destroyed before them: a handler still running while the
  // server stops can count without touching a dead member.
  testing::LoopbackServer server_;
};

// The mask drops the file type from st_mode and keeps the permission, set-id and sticky bits, so
// the result compares directly with a value such as 0750.
unsigned modeOf(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

// Counts hidden files too, but not "." and "..", so 1 means that only the executable is there.
size_t entriesIn(const fs::path& dir) {
  return std::distance(fs::directory_iterator(dir), fs::directory_iterator());
}

TEST(ApplyUpdate, AVerifiedDownloadReplacesTheExecutableKeepingItsMode) {
  DownloadServer server({200, kNewBinary}, {200, sha256Of(kNewBinary)});
  testing::TempDir dir;
  // The mode is set by chmod afterwards because the umask does not affect chmod. 0750 is an
  // uncommon mode for a new file, so a replacement with default permissions would show.
  const fs::path exe = dir.WriteFile("kavrilo", kOldBinary);
  ::chmod(exe.c_str(), 0750);

  testing::LogCapture log;
  base::Error err = ApplyUpdate(server.base(), "cli", {.target = exe});
  ASSERT_FALSE(err) << err.message();

  EXPECT_EQ(testing::ReadFile(exe), kNewBinary);
  EXPECT_EQ(modeOf(exe), 0750u);
  // The download goes through a temporary file in this same directory; a second entry would be
  // that file left behind.
  EXPECT_EQ(entriesIn(dir.path()), 1u);
  const std::string artefactURL = server.base() + "/download/kavrilo-cli-linux-amd64";
  // Compares the whole list, so a missing, additional or reordered line fails as well as a changed
  // one.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "INFO: Baixando nova versão...",
                             "... baixando binário de " + artefactURL,
                             "... baixando checksum de " + artefactURL + ".sha256",
                             "... verificando integridade do arquivo...",
                             "✅ Checksum verificado com sucesso. Aplicando atualização...",
                             "INFO: Atualização aplicada com sucesso.",
                         }));
}

TEST(ApplyUpdate, ReportsTheDownloadsProgressInStepsAndAtTheEnd) {
  // A client with more than two steps' worth of bytes after its program.
  const std::string big = kNewBinary + std::string(2 * kProgressStep + 100, 'x');
  DownloadServer server({200, big}, {200, sha256Of(big)});
  testing::TempDir dir;
  const fs::path exe = dir.WriteFile("kavrilo", kOldBinary);
  ::chmod(exe.c_str(), 0755);
  std::vector<std::size_t> told;
  base::Error err = ApplyUpdate(
      server.base(), "cli",
      {.target = exe, .onProgress = [&](std::size_t received) { told.push_back(received); }});
  ASSERT_FALSE(err) << err.message();
  ASSERT_FALSE(told.empty());
  EXPECT_EQ(told.back(), big.size());
  EXPECT_LE(told.size(), 3u);
  EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
}

TEST(ApplyUpdate, EveryFailureLeavesTheOldExecutable) {
  const std::string digest = sha256Of(kNewBinary);
  // Published with their own correct digests: bytes that are not the
  // announced client.
  const std::string empty;
  const std::string text = "abc";
  const std::string script = "#!/bin/sh\necho " + kAnnounced + "\n";
  const std::string olderClient = *devserver::VersionStubExecutable(BuildArch(), "1.1.0");
  const std::string invalid =
      "falha ao aplicar a atualização: o arquivo baixado não é um "
      "executável válido: ";
  struct Case {
    std::string name;
    Served artefact, digest;
    std::string wantError;  // prefix
    int wantDigestRequests;
    std::function<void(const fs::path& exe)> around;  // runs the installation itself when set
    InstallOptions extra;
    Served version = {200, R"({"latest_client_version":")" + kAnnounced + "\"}"};
  };
  const Case cases[] = {
      {"empty artefact", {200, empty}, {200, sha256Of(empty)}, invalid + "está vazio", 1},
      {"three bytes of text", {200, text}, {200, sha256Of(text)}, invalid + "não é um", 1},
      {"a script", {200, script}, {200, sha256Of(script)}, invalid + "não é um executável ELF", 1},
      {"a client of another version",
       {200, olderClient},
       {200, sha256Of(olderClient)},
       invalid + "`version` informa \"1.1.0\", mas o servidor anunciou \"1.2.0\"",
       1},
      {"the announced version cannot be read",
       {200, kNewBinary},
       {200, digest},
       "falha ao aplicar a atualização: servidor retornou status 503 ao checar a versão",
       1,
       nullptr,
       {},
       {503, ""}},
      {"digest ends with a line break",
       {200, kNewBinary},
       {200, digest + "\n"},
       "falha na verificação de integridade (checksum mismatch)",
       1},
      {"digest in upper case",
       {200, kNewBinary},
       {200, upper(digest)},
       "falha na verificação de integridade (checksum mismatch)",
       1},
      {"digest followed by the file name",
       {200, kNewBinary},
       {200, digest + "  kavrilo-cli-linux-amd64"},
       "falha na verificação de integridade (checksum mismatch)",
       1},
      {"digest of other bytes",
       {200, kNewBinary},
       {200, sha256Of("other")},
       "falha na verificação de integridade (checksum mismatch)",
       1},
      {"artefact answered 500",
       {500, "boom"},
       {200, digest},
       "servidor retornou status 500 ao baixar o binário",
       0},
      {"digest answered 404",
       {200, kNewBinary},
       {404, ""},
       "servidor retornou status 404 ao baixar o hash",
       1},
      {"artefact beyond the size limit",
       {200, kNewBinary},
       {200, digest},
       "falha ao ler o corpo do binário: Get ",
       0,
       nullptr,
       {.maxArtefactBytes = 8}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DownloadServer server(c.artefact, c.digest, c.version);
    testing::TempDir dir;
    const fs::path exe = dir.WriteFile("kavrilo", kOldBinary);
    ::chmod(exe.c_str(), 0755);
    InstallOptions options = c.extra;
    options.target = exe;

    base::Error err = ApplyUpdate(server.base(), "cli", options);
    ASSERT_TRUE(err);
    EXPECT_THAT(err.message(), StartsWith(c.wantError));
    EXPECT_EQ(server.digestRequests, c.wantDigestRequests);
    EXPECT_EQ(testing::ReadFile(exe), kOldBinary);
    EXPECT_EQ(modeOf(exe), 0755u);
    EXPECT_EQ(entriesIn(dir.path()), 1u);
  }
}

TEST(ApplyUpdate, AMismatchLogsBothDigests) {
  // "abc" could not be a digest at all, yet the log must show it as the server sent it.
  DownloadServer server({200, kNewBinary}, {200, "abc"});
  testing::TempDir dir;
  const fs::path exe = dir.WriteFile("kavrilo", kOldBinary);
  testing::LogCapture log;
  ASSERT_TRUE(ApplyUpdate(server.base(), "cli", {.target = exe}));
  EXPECT_TRUE(log.contains("❌ ERRO: Checksum falhou!"));
  EXPECT_TRUE(log.contains("   -> Esperado (do servidor): abc"));
  EXPECT_TRUE(log.contains("   -> Calculado (do download): " + sha256Of(kNewBinary)));
}

// File access as an unprivileged user for this thread, so that a directory
// without write permission refuses new files even when the tests run as root.
class UnprivilegedFileAccess {
 public:
  // On Linux these ids belong to the calling thread alone, so the server's threads keep their
  // access. Moving the file-system uid from 0 to another value also takes away root's power to
  // override permissions, without which mode 0555 would stop nothing.
  UnprivilegedFileAccess() {
    ::setfsgid(65534);
    ::setfsuid(65534);
  }
  // The file-system ids normally follow the effective ones, so the effective ids are what to
  // return to and nothing has to be saved.
  ~UnprivilegedFileAccess() {
    ::setfsuid(::geteuid());
    ::setfsgid(::getegid());
  }
};

// Each case must fail before the artefact is requested, so a user who cannot update does not wait
// for a download first.
TEST(ApplyUpdate, RefusedBeforeDownloadingWhenItCannotReplace) {
  struct Case {
    std::string name;
    std::function<base::Error(const std::string& base, const fs::path& exe)> install;
    std::string wantError;
  };
  const Case cases[] = {
      {"directory not writable",
       [](const std::string& base, const fs::path& exe) {
         ::chmod(exe.parent_path().c_str(), 0555);
         // Declared outside the inner block so that the error outlives the change of identity.
         base::Error err;
         {
           // Must end before the chmod back to 0700: only the directory's owner or a privileged
           // user may change its mode, and without write permission the directory could not be
           // cleared. Mode 0555 still lets this identity search the directory, so it is creating a
           // file that fails.
           UnprivilegedFileAccess nobody;
           err = ApplyUpdate(base, "cli", {.target = exe});
         }
         ::chmod(exe.parent_path().c_str(), 0700);
         return err;
       },
       "falha ao aplicar a atualização: create "},
      {"another installation under way",
       [](const std::string& base, const fs::path& exe) {
         // Held until the return expression has been evaluated, so the first replacement is still
         // open while ApplyUpdate tries to begin its own.
         auto first = platform::ExecutableReplacement::Begin(exe);
         return ApplyUpdate(base, "cli", {.target = exe});
       },
       "falha ao aplicar a atualização: outra atualização já está em andamento"},
      {"executable missing",
       [](const std::string& base, const fs::path& exe) {
         // The missing path lies in the same directory, so the checks in the loop also show that
         // no file was created there and that the neighbour is untouched.
         return ApplyUpdate(base, "cli", {.target = exe.parent_path() / "absent"});
       },
       "falha ao aplicar a atualização: open "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DownloadServer server({200, kNewBinary}, {200, sha256Of(kNewBinary)});
    testing::TempDir dir;
    const fs::path exe = dir.WriteFile("kavrilo", kOldBinary);
    ::chmod(exe.c_str(), 0755);
    base::Error err = c.install(server.base(), exe);
    ASSERT_TRUE(err);
    EXPECT_THAT(err.message(), StartsWith(c.wantError));
    EXPECT_EQ(server.artefactRequests, 0);
    EXPECT_EQ(testing::ReadFile(exe), kOldBinary);
    EXPECT_EQ(entriesIn(dir.path()), 1u);
  }
}

// As the Debian package lays it out: the executable in usr/bin, the marker
// in usr/share/kavrilo.
TEST(ApplyUpdate, LeavesAPackagedExecutableToItsPackageManager) {
  struct Case {
    std::string name;
    std::string marker;
    std::string wantError;
  };
  const std::string refusal =
      "esta instalação é gerenciada pelo gerenciador de pacotes do sistema; atualize por ele";
  const Case cases[] = {
      {"marker naming the command", "sudo apt install --only-upgrade kavrilo\nignored\n",
       refusal + ": sudo apt install --only-upgrade kavrilo"},
      {"command with a CR LF", "apt-get install kavrilo\r\n",
       refusal + ": apt-get install kavrilo"},
      {"empty marker", "", refusal},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DownloadServer server({200, kNewBinary}, {200, sha256Of(kNewBinary)});
    testing::TempDir dir;
    fs::create_directories(dir.path() / "usr/bin");
    fs::create_directories(dir.path() / "usr/share/kavrilo");
    const fs::path exe = dir.WriteFile("usr/bin/kavrilo", kOldBinary);
    ::chmod(exe.c_str(), 0755);
    dir.WriteFile("usr/share/kavrilo/package-manager", c.marker);

    base::Error err = ApplyUpdate(server.base(), "cli", {.target = exe});
    ASSERT_TRUE(err);
    EXPECT_EQ(err.message(), c.wantError);
    EXPECT_EQ(server.artefactRequests, 0);
    EXPECT_EQ(testing::ReadFile(exe), kOldBinary);
    EXPECT_EQ(entriesIn(exe.parent_path()), 1u);
  }
}

TEST(ApplyUpdate, AnUnreachableServer) {
  testing::TempDir dir;
  const fs::path exe = dir.WriteFile("kavrilo", kOldBinary);
  // Relies on nothing listening on port 9 of the loopback interface. The temporary file is created
  // before the download, so the entry count below checks that it is removed again.
  base::Error err = ApplyUpdate("http://127.0.0.1:9", "cli", {.target = exe});
  ASSERT_TRUE(err);
  EXPECT_THAT(err.message(), StartsWith("falha ao baixar a nova versão: Get "));
  EXPECT_EQ(testing::ReadFile(exe), kOldBinary);
  EXPECT_EQ(entriesIn(dir.path()), 1u);
}

// The expected names spell out the system and processor, so the test holds for a Linux amd64
// build.
TEST(ArtefactName, NamesKindSystemAndProcessor) {
  EXPECT_EQ(ArtefactName("gui"), "kavrilo-gui-linux-amd64");
  EXPECT_EQ(ArtefactName("cli"), "kavrilo-cli-linux-amd64");
}

}  // namespace
}  // namespace kavrilo::selfupdater
