/*
 * Checks the text of the frame sections and of the helpers they share, formatStepTime and cutText.
 * Most tests walk a table of named cases, with SCOPED_TRACE telling which one failed. Expected
 * texts are spelled out, down to blanks and newlines, so a change of layout shows up here.
 * Documents are built in memory with only the fields a case needs, the rest staying at their
 * defaults.
 */
#include "presenter/frame_sections.h"

#include <gtest/gtest.h>

#include "base/utf8.h"
#include "presenter/report_text.h"

namespace kavrilo::presenter {
namespace {

// Spelled out again rather than shared with the code under test, so that a changed wording makes
// LocatorTest fail.
constexpr const char* kNoLocator = "Não disponível. Solicite Importação Manual.";

// Turns a plain map into the optional StepTimings, so a case can also pass std::nullopt for a
// report without timings.
StepTimings timingsOf(std::map<std::string, int64_t> values) { return values; }

TEST(StepTimeTest, PrintsSecondsWithTwoDecimals) {
  struct Case {
    const char* name;
    StepTimings timings;
    const char* want;
  };
  // Values are milliseconds: 1234 is 1.234 s and prints as 1.23. The tie case works because 25.125
  // is exact in binary, so rounding goes to the even digit and gives 25.12, not 25.13. Past a
  // minute the output stays in seconds. A timing of 0 prints, while a missing entry or map gives
  // an empty string.
  const Case cases[] = {
      {"1234 ms", timingsOf({{"preflight", 1234}}), "(Executado em 1.23s)"},
      {"zero still prints", timingsOf({{"preflight", 0}}), "(Executado em 0.00s)"},
      {"tie goes to the even digit", timingsOf({{"preflight", 25125}}), "(Executado em 25.12s)"},
      {"above one minute", timingsOf({{"preflight", 84321}}), "(Executado em 84.32s)"},
      {"no entry for the step", timingsOf({{"sysmetrics", 5}}), ""},
      {"no map", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(formatStepTime(c.timings, "preflight"), c.want);
  }
}

// The blanks around the timing belong to the heading's format, so an empty timing leaves both of
// them standing side by side.
TEST(StepTimeTest, HeaderWithoutTimingHasTwoBlanksBeforeTheClosingHyphens) {
  preflight::Capabilities caps{.CanPing = true};
  EXPECT_TRUE(formatPreflightResults(caps, std::nullopt)
                  .starts_with("\n--- [Etapa 0] Verificação de Ferramentas do Sistema  ---\n"));
  EXPECT_TRUE(formatPreflightResults(caps, timingsOf({{"preflight", 1234}}))
                  .starts_with("\n--- [Etapa 0] Verificação de Ferramentas do Sistema "
                               "(Executado em 1.23s) ---\n"));
}

TEST(CutTextTest, CutsBytesButNeverInsideACharacter) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t limit, keep;
    std::string want;
  };
  // The limit decides whether to cut, keep how many bytes remain before the dots. Since ç takes
  // two bytes, 24 letters plus "ção" would be split at byte 25 and the cut moves back to 24; with
  // 23 letters ç ends exactly at 25 and stays. The emoji fills bytes 3 to 6, so a cut at 4 drops
  // all of it. A stray 0xff is no part of a character, so the cut does not move back over it.
  const Case cases[] = {
      {"at the limit", std::string(25, 'a'), 25, 25, std::string(25, 'a')},
      {"one byte over", std::string(26, 'a'), 25, 25, std::string(25, 'a') + "..."},
      {"keep shorter than limit", std::string(26, 'b'), 25, 22, std::string(22, 'b') + "..."},
      {"cut falls inside ç: moves back", std::string(24, 'x') + "ção", 25, 25,
       std::string(24, 'x') + "..."},
      {"cut falls after ç", std::string(23, 'x') + "ção", 25, 25, std::string(23, 'x') + "ç..."},
      {"cut inside a four-byte emoji", "ab🚀cdef", 4, 4, "ab..."},
      {"invalid bytes count one each", std::string(30, '\xff'), 25, 25,
       std::string(25, '\xff') + "..."},
      {"empty", "", 25, 25, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cutText(c.text, c.limit, c.keep), c.want);
  }
}

// Covers both a missing and a given client version, so the rule has to follow titles of different
// lengths.
TEST(PlatformHeaderTest, RulesAreAsLongAsTheTitleInCharacters) {
  report::FullReport r;
  r.SysMetrics.OS = "linux";
  r.SysMetrics.Arch = "amd64";
  const std::string known = formatPlatformHeader(r);
  r.Source.ClientVersion = "1.0.0";
  const std::string versioned = formatPlatformHeader(r);
  EXPECT_NE(known.find("------ Kavrilo (Versão desconhecida) - Plataforma: linux / amd64 ------\n"),
            std::string::npos);
  for (const std::string& text : {known, versioned}) {
    // Splits the text at its first two newlines into rule and title, then rebuilds the whole from
    // them, which also proves that the second rule equals the first and that one empty line
    // follows.
    const std::size_t first = text.find('\n');
    const std::size_t second = text.find('\n', first + 1);
    const std::string rule = text.substr(0, first);
    const std::string title = text.substr(first + 1, second - first - 1);
    EXPECT_EQ(rule, std::string(base::CodePointCount(title), '-'));
    EXPECT_EQ(text, rule + "\n" + title + "\n" + rule + "\n\n");
  }
}

// The same locator must appear in all three places; the footer alone adds the test ID when there
// is none.
TEST(LocatorTest, FallbackInHeaderSupportBoxAndFooter) {
  struct Case {
    const char* name;
    std::string publicID;
    std::string locator;
    bool footerRepeatsID;
  };
  const Case cases[] = {
      {"uploaded", "KVR-1", "KVR-1", false},
      {"not uploaded", "", kNoLocator, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    report::AnalyzedReport doc;
    doc.Report.ID = "abc";
    doc.Report.PublicID = c.publicID;
    doc.Report.ExecutionScore = "8/8";
    doc.Analysis.OverallStatus = "✅ Bom";
    doc.Analysis.InfraStatus = "⚠️ Atenção";
    // The leading and closing newlines make the match cover a whole line, so extra text after the
    // locator would fail.
    EXPECT_NE(formatReportHeader(doc).find("\nLocalizador    : " + c.locator + "\n"),
              std::string::npos);
    EXPECT_NE(formatSupportBox(doc).find("\n  ┌─ Localizador : " + c.locator + "\n"),
              std::string::npos);
    const std::string idLine = c.footerRepeatsID ? "ID do Teste    : abc\n" : "";
    // The footer is compared in full, so with a locator present an unwanted ID line would fail the
    // test as well.
    EXPECT_EQ(formatReportFooter(doc),
              "\n\n================= FIM - RELATÓRIO DE DIAGNÓSTICO COMPLETO ================\n"
              "Localizador    : " +
                  c.locator + "\n" + idLine +
                  "Status Geral   : ✅ Bom\n"
                  "Execução       : 8/8\n"
                  "Infraestrutura : ⚠️ Atenção\n" +
                  std::string(74, '=') + "\n");
  }
}

TEST(ExecutionErrorsTest, ListsAttemptedStepsThatFailed) {
  const std::string equals = std::string(74, '=') + "\n";
  const std::string hyphens = std::string(74, '-') + "\n";
  using Steps = std::vector<report::ExecutionStep>;
  struct Case {
    const char* name;
    json::List<report::ExecutionStep> steps;
    std::string want;
  };
  // Each step gives name, attempted, success and error text, in that order. In the last case
  // "apphealth" has a text but was not attempted, so it must not be listed, and "nethealth" failed
  // without a text, so it gets the generic message.
  const Case cases[] = {
      {"no log", std::nullopt, equals},
      {"all succeeded or not attempted",
       Steps{{"preflight", true, true, ""}, {"apphealth", false, false, ""}}, equals},
      {"failures with and without text",
       Steps{{"sysmetrics", true, false, "sem permissão"},
             {"apphealth", false, false, "ignored"},
             {"nethealth", true, false, ""}},
       "\n[⚠️ Atenção] FALHAS CRÍTICAS DE EXECUÇÃO DETECTADAS:\n"
       "  ❌ Módulo 'sysmetrics': sem permissão\n"
       "  ❌ Módulo 'nethealth': Erro desconhecido na execução da etapa\n" +
           hyphens + equals},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    report::FullReport r;
    r.ExecutionLog.Steps = c.steps;
    EXPECT_EQ(formatExecutionErrors(r), c.want);
  }
}

TEST(PreflightTest, PresentWithTimingOrAnyToolFound) {
  struct Case {
    const char* name;
    preflight::Capabilities caps;
    StepTimings timings;
    bool present;
  };
  // Zero timing counts as no timing here, although StepTimeTest shows that formatStepTime prints
  // it. The two flags without a line of their own must not bring the section up either.
  const Case cases[] = {
      {"nothing", {}, std::nullopt, false},
      {"zero timing", {}, timingsOf({{"preflight", 0}}), false},
      {"only tools not printed", {.CanGetMac = true, .CanPowerShell = true}, std::nullopt, false},
      {"timing", {}, timingsOf({{"preflight", 1}}), true},
      {"ping", {.CanPing = true}, std::nullopt, true},
      {"traceroute", {.CanTraceroute = true}, std::nullopt, true},
      {"routes", {.CanViewRoutes = true}, std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(!formatPreflightResults(c.caps, c.timings).empty(), c.present);
  }
  // One tool found is enough to print all three lines, the other two marked as not found.
  EXPECT_EQ(formatPreflightResults({.CanTraceroute = true}, std::nullopt),
            "\n--- [Etapa 0] Verificação de Ferramentas do Sistema  ---\n"
            "  ├─ Comando 'ping' ......................... [NÃO ENCONTRADO]\n"
            "  ├─ Comando 'traceroute'/'tracert' ......... [OK]\n"
            "  └─ Comando 'ip'/'route'/'netstat' ......... [NÃO ENCONTRADO]\n" +
                std::string(50, '-') + "\n");
}

}  // namespace
}  // namespace kavrilo::presenter
