#include "config/settings.h"

#include <gtest/gtest.h>

#include <map>

#include "config/targets.h"
#include "support/log_capture.h"

namespace kavrilo::config {
namespace {

using std::chrono::seconds;

EnvLookup fakeEnv(std::map<std::string, std::string> vars) {
  // The closure owns the map, so the lookup stays usable after the argument is gone. A name
  // missing from the map counts as unset, which differs from one mapped to an empty string.
  return [vars = std::move(vars)](const std::string& name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

TEST(LoadSettings, DefaultsShareTheServerBaseURL) {
  Settings s = LoadSettings(fakeEnv({}));
  EXPECT_EQ(s.ServerAPI, "https://kavrilo.sistemas.orvante.example");
  EXPECT_EQ(s.PublicURL, s.ServerAPI);
  EXPECT_EQ(s.EstadualURL, "https://kavrilo.intra.orvante.example");
  EXPECT_EQ(s.StatusPageAPIURL, "https://status.sistemas.orvante.example/api/status");
  EXPECT_EQ(s.APIKey, "");
  EXPECT_EQ(s.VelocimetroPingDur, seconds(20));
  EXPECT_EQ(s.VelocimetroDLDur, seconds(25));
  EXPECT_EQ(s.VelocimetroULDur, seconds(25));
  EXPECT_EQ(DeepHealthSettings(s.ServerAPI).Endpoints.front().URL,
            "https://kavrilo.sistemas.orvante.example/healthz");
}

TEST(LoadSettings, EmptyTextIsKeptNotReplacedByTheDefault) {
  // An empty string counts as set, so no default applies. PublicURL still gets its own default,
  // showing that it does not follow ServerAPI.
  Settings s = LoadSettings(fakeEnv({{"STATUS_PAGE_API_URL", ""}, {"KAVRILO_SERVER_API", ""}}));
  EXPECT_EQ(s.StatusPageAPIURL, "");
  EXPECT_EQ(s.ServerAPI, "");
  EXPECT_EQ(s.PublicURL, "https://kavrilo.sistemas.orvante.example");
}

TEST(LoadSettings, TrailingSlashIsJoinedAsItIs) {
  Settings s = LoadSettings(fakeEnv({{"KAVRILO_SERVER_API", "http://127.0.0.1:8080/"}}));
  // The double slash is expected: the base ends in one and the path begins with one, and neither
  // is trimmed.
  EXPECT_EQ(DeepHealthSettings(s.ServerAPI).Endpoints.front().URL,
            "http://127.0.0.1:8080//healthz");
}

TEST(LoadSettings, ServerAddressesThatAreNotAbsoluteHTTPURLsKeepTheirDefaults) {
  const std::string defaults[] = {"https://kavrilo.sistemas.orvante.example",
                                  "https://kavrilo.sistemas.orvante.example",
                                  "https://kavrilo.intra.orvante.example",
                                  "https://status.sistemas.orvante.example/api/status"};
  const std::string names[] = {"KAVRILO_SERVER_API", "KAVRILO_PUBLIC_URL", "KAVRILO_ESTADUAL_URL",
                               "STATUS_PAGE_API_URL"};
  struct Case {
    std::string raw;
    bool kept;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8080", true},
      {"HTTPS://Host.Example/base/", true},
      {"http://user:pa:ss@host", true},
      {"http://[::1]:9/api/status?x=1#f", true},
      {"https://diagnóstico.example", true},
      {"", true},
      {"not-a-url", false},
      {"127.0.0.1:8080", false},
      {"ftp://host", false},
      {"http:/host", false},
      {"http://", false},
      {"http:///report", false},
      {"http://user:pass@", false},
      {"http://host:", false},
      {"http://host:80a", false},
      {"http://host:65536", false},
      {"http://[::1", false},
      {"http://ho st", false},
      {"http://host/\r\nX-Injected: yes", false},
      {" http://host", false},
  };
  for (const auto& c : cases) {
    for (std::size_t i = 0; i < std::size(names); ++i) {
      SCOPED_TRACE(names[i] + "='" + c.raw + "'");
      testing::LogCapture log;
      Settings s = LoadSettings(fakeEnv({{names[i], c.raw}}));
      const std::string got[] = {s.ServerAPI, s.PublicURL, s.EstadualURL, s.StatusPageAPIURL};
      EXPECT_EQ(got[i], c.kept ? c.raw : defaults[i]);
      if (c.kept) {
        EXPECT_TRUE(log.lines().empty());
      } else {
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0], "AVISO (config): A variável de ambiente '" + names[i] +
                                      "' não é uma URL absoluta http:// ou https:// e foi "
                                      "ignorada. Usando o padrão: " +
                                      defaults[i]);
      }
    }
  }
}

TEST(LoadSettings, APIKeyWithControlCharactersIsRefused) {
  const std::string warning =
      "AVISO (config): A variável de ambiente 'KAVRILO_API_KEY' contém caracteres de controle e "
      "foi ignorada; nenhuma chave será enviada";
  struct Case {
    std::string raw;
    bool kept;
  };
  const Case cases[] = {
      {"abc.DEF-123_~+/=", true},
      {"with inner space", true},
      {"", true},
      {"key\r\nX-Injected: yes", false},
      {"key\n", false},
      {std::string("a\0b", 3), false},
      {"tab\tkey", false},
      {"del\x7f", false},
      {"esc\x1b[2J", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.raw));
    testing::LogCapture log;
    Settings s = LoadSettings(fakeEnv({{"KAVRILO_API_KEY", c.raw}}));
    EXPECT_EQ(s.APIKey, c.kept ? c.raw : "");
    EXPECT_EQ(log.lines(), c.kept ? std::vector<std::string>{} : std::vector<std::string>{warning});
  }
}

TEST(LoadSettings, DurationValues) {
  struct Case {
    std::string raw;
    base::Duration want;
    bool warns;
  };
  // Rows that warn expect 25 s, the default of the download duration. Zero and negative numbers
  // are accepted as they are. The last two rows fail differently: the twenty-digit number does not
  // fit an int64_t, whereas 9300000000 does but exceeds the limit of 9223372036 seconds.
  const Case cases[] = {
      {"40", seconds(40), false},
      {"+7", seconds(7), false},
      {"0", seconds(0), false},
      {"-5", seconds(-5), false},
      {"40s", seconds(25), true},
      {"", seconds(25), true},
      {" 40", seconds(25), true},
      {"4.5", seconds(25), true},
      {"+-5", seconds(25), true},
      {"+", seconds(25), true},
      {"99999999999999999999", seconds(25), true},
      {"9300000000", seconds(25), true},  // seconds that overflow nanoseconds
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("raw='" + c.raw + "'");
    // Declared inside the loop and before the load, so each case has its own capture and one
    // case's warning is not counted in the next.
    testing::LogCapture log;
    Settings s = LoadSettings(fakeEnv({{"KAVRILO_VELOCIMETRO_DL_DUR", c.raw}}));
    EXPECT_EQ(s.VelocimetroDLDur, c.want);
    // The ping duration is unset here, so it must keep its default without adding a warning; a
    // rejected row therefore logs exactly one line.
    EXPECT_EQ(s.VelocimetroPingDur, seconds(20));
    if (c.warns) {
      ASSERT_EQ(log.lines().size(), 1u);
      EXPECT_EQ(log.lines()[0],
                "AVISO (config): A variável de ambiente 'KAVRILO_VELOCIMETRO_DL_DUR' ('" + c.raw +
                    "') é inválida (espera-se segundos). Usando o padrão: 25s");
    } else {
      EXPECT_TRUE(log.lines().empty());
    }
  }
}

}  // namespace
}  // namespace kavrilo::config
