/*
 * Tests getDNSServers on real files in a temporary directory, comparing the servers found and the
 * full error text. The table covers files that can be opened; a separate test covers one that does
 * not exist.
 */
#include "nethealth/dns_servers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace kavrilo::nethealth {
namespace {

TEST(GetDNSServersTest, ResolverFiles) {
  struct Case {
    std::string name;
    std::string content;
    std::vector<std::string> want;
    std::string wantError;  // "FILE" stands for the file's path
  };
  // In the 64 KiB case the long line is a comment of 65538 bytes after a valid server, yet the
  // whole read fails: the length is checked before the content, and servers already found are
  // dropped. The 1 MiB case is 1048576 line feeds plus a server line, so it is the file's size
  // that fails, not a line's.
  const Case cases[] = {
      {"file order, comments and other lines skipped",
       "# written by the network manager\n"
       "search corp.test\n"
       "nameserver 192.0.2.53\n"
       "\n"
       "nameserver 2001:db8::53\n"
       "options edns0\n",
       {"192.0.2.53", "2001:db8::53"},
       ""},
      {"indented server line", "   nameserver 10.1.1.2\n", {"10.1.1.2"}, ""},
      {"last line without line feed, extra fields",
       "nameserver\t192.0.2.1 # main",
       {"192.0.2.1"},
       ""},
      {"bare nameserver gives nothing", "nameserver\n", {}, "nenhum nameserver encontrado em FILE"},
      {"comments only", "# nameserver 192.0.2.1\n#\n", {}, "nenhum nameserver encontrado em FILE"},
      {"a line over 64 KiB",
       "nameserver 192.0.2.1\n# " + std::string(64 * 1024, 'x') + "\n",
       {},
       "erro ao ler FILE: linha com mais de 65536 bytes"},
      {"a file over 1 MiB",
       std::string(1024 * 1024, '\n') + "nameserver 192.0.2.1\n",
       {},
       "erro ao ler FILE: FILE is larger than 1048576 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    const std::string path = dir.WriteFile("resolv.conf", c.content).string();
    const auto [servers, err] = getDNSServers(path);
    std::string wantError = c.wantError;
    // Replaces each FILE, as one message holds it twice. The search resumes after the inserted
    // path, so a path that itself contains FILE is not expanded again.
    for (auto at = wantError.find("FILE"); at != std::string::npos;
         at = wantError.find("FILE", at + path.size())) {
      wantError.replace(at, 4, path);
    }
    EXPECT_EQ(err.message(), wantError);
    EXPECT_EQ(servers, c.want);
  }
}

TEST(GetDNSServersTest, MissingFile) {
  testing::TempDir dir;
  const std::string path = (dir.path() / "resolv.conf").string();
  const auto [servers, err] = getDNSServers(path);
  // The inner message begins with "open ", which is what makes getDNSServers choose "falha ao
  // abrir" over "erro ao ler".
  EXPECT_EQ(err.message(),
            "falha ao abrir " + path + ": open " + path + ": no such file or directory");
  EXPECT_TRUE(servers.empty());
}

}  // namespace
}  // namespace kavrilo::nethealth
