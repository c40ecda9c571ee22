/*
 * Compares the service sections with literal report text, so a change of wording or spacing there
 * has to be repeated here. Most tests run a table of cases, with SCOPED_TRACE naming the failing
 * one; a case fills in the fields it needs and leaves the rest at their defaults. Many cases turn
 * on presence: an absent timing, a timing of 0 and a nonzero one are distinct inputs, and an empty
 * expected text means that a section or list must be missing.
 */
#include "presenter/service_sections.h"

#include <gtest/gtest.h>

#include <chrono>

namespace kavrilo::presenter {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

constexpr std::string_view kGood = "✅ Bom";
// Built apart from kStepRule, so a change to that constant makes these tests fail.
const std::string kRule = std::string(50, '-') + "\n";
const std::string kSanityURL = "https://teste-sanidade.kavrilo.invalid";

StepTimings timingsOf(std::map<std::string, int64_t> values) { return values; }

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

report::AnalyzedEndpointResult endpoint(std::string url, std::string status) {
  report::AnalyzedEndpointResult e;
  e.URL = std::move(url);
  e.OverallStatus = std::move(status);
  // All four phases start out good, so an entry reaches the attention list only through its status
  // or a grade the case changes.
  e.DNSLookupStatus = e.TCPConnectionStatus = e.TLSHandshakeStatus = e.TTFBStatus = kGood;
  return e;
}

TEST(AppHealthTest, StateWordAndAttentionList) {
  struct Case {
    const char* name;
    report::AnalyzedEndpointResult entry;
    std::string state;
    std::string attention;  // the lines under the attention heading; empty: no list
  };
  auto slowTLS = endpoint("https://a.gov", "200 OK");
  slowTLS.TLSHandshakeStatus = "⚠️ Atenção";
  slowTLS.RawTLSHandshake = nanoseconds(610123456);
  auto down = endpoint("https://b.gov", "DOWN");
  // One byte past what the list shows: 100 letters stay and "..." follows, so the printed reason
  // has 103 bytes.
  down.Error = std::string(101, 'e');
  // The sanity check is meant to fail, so its results are reversed: DOWN gives CHECK, and 200 OK
  // gives ERROR with an entry in the attention list.
  const Case cases[] = {
      {"sanity check that failed", endpoint(kSanityURL, "DOWN"), "✅ CHECK", ""},
      {"sanity check that answered", endpoint(kSanityURL, "200 OK"), "❌ ERROR",
       "  [❌ ERRO SANE] " + kSanityURL +
           "\n    └─ Motivo: O teste de sanidade deveria ter falhado, mas obteve sucesso.\n"},
      {"up and fast", endpoint("https://c.gov", "200 OK"), "✅ UP", ""},
      {"up with a slow handshake", slowTLS, "✅ UP",
       "  [⚠️ ATENÇÃO] https://a.gov\n    └─ TLS Lento: 610.123456ms ⚠️ Atenção\n"},
      {"down, long error cut", down, "❌ DOWN",
       "  [❌ DOWN] https://b.gov\n    └─ Motivo: " + std::string(100, 'e') + "...\n"},
      {"other status", endpoint("https://d.gov", "404 Not Found"), "⚠️ 404 Not Found",
       "  [⚠️ ATENÇÃO] https://d.gov\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text =
        formatAppHealthResults(std::vector<report::AnalyzedEndpointResult>{c.entry}, {});
    EXPECT_TRUE(contains(text, c.entry.URL + "  " + c.state + "  ")) << text;
    const std::string heading = "\n  --- Análise Detalhada de Pontos de Atenção ---\n";
    if (c.attention.empty()) {
      EXPECT_FALSE(contains(text, heading)) << text;
    } else {
      // Matching the end of the text proves two things at once: the list holds no further entries,
      // and just the rule comes after it.
      EXPECT_TRUE(text.ends_with(heading + c.attention + kRule)) << text;
    }
  }
}

TEST(AppHealthTest, LongURLIsCutInTheTableOnly) {
  auto e = endpoint("https://sistemas.estado.gov/servicos/consulta1", "DOWN");  // 46 bytes
  // 1234567890 ns is expected as 1.234s: the time is cut to milliseconds, where rounding would
  // give 1.235s.
  e.TotalTime = nanoseconds(1234567890);
  const std::string text =
      formatAppHealthResults(std::vector<report::AnalyzedEndpointResult>{e}, std::nullopt);
  // The 46-byte URL keeps 42 bytes plus "..." in the table, 45 in all; the attention list checked
  // next must show it whole.
  EXPECT_TRUE(contains(text,
                       "\nhttps://sistemas.estado.gov/servicos/consu...  ❌ DOWN  0s    0s   "
                       "0s   0s   1.234s\n"))
      << text;
  EXPECT_TRUE(contains(text, "  [❌ DOWN] https://sistemas.estado.gov/servicos/consulta1\n"));
}

TEST(AppHealthTest, PresentWithTimingOrEntries) {
  EXPECT_EQ(formatAppHealthResults(std::nullopt, std::nullopt), "");
  EXPECT_EQ(formatAppHealthResults(std::vector<report::AnalyzedEndpointResult>{},
                                   timingsOf({{"apphealth", 0}})),
            "");
  // A nonzero timing is enough without any entries. The 1 ms shows as 0.00s, and with no rows the
  // column widths follow the headings alone.
  EXPECT_EQ(formatAppHealthResults(std::nullopt, timingsOf({{"apphealth", 1}})),
            "\n--- [Etapa 3] Resultado do Teste Rápido de Saúde das Aplicações (Executado em "
            "0.00s) ---\n"
            "ENDPOINT  ESTADO  TTFB  DNS  TCP  TLS  TOTAL\n"
            "--------  ------  ----  ---  ---  ---  -----\n" +
                kRule);
}

TEST(VelocimetroTest, PresenceAndReason) {
  struct Case {
    const char* name;
    std::string label;
    StepTimings timings;
    std::string error;
    nanoseconds total;
    std::string want;  // empty: section left out
  };
  const std::string internet =
      "\n--- [Etapa 4] Resultados do Teste de Performance / Velocímetro ORVANTE (via Internet)  "
      "---\n";
  const std::string estadual =
      "\n--- [Etapa 5] Resultados do Teste de Performance / Velocímetro ORVANTE (via Rede "
      "Estadual) (Executado em 2.00s) ---\n";
  // Wording and figures decide together. "Etapa pulada pelo usuário" drops the section in spite of
  // its timing and duration; another text with "pulada" is dropped without figures but printed
  // once there is a timing; the "ignorada" and "ignorado" texts are printed. The 5 ms timing reads
  // 0.01s because 0.005 as a double lies just above the tie. No closing rule follows the reason
  // here.
  const Case cases[] = {
      {"skipped by the user", "Internet", timingsOf({{"velocimetro_internet", 5}}),
       "Etapa pulada pelo usuário", milliseconds(5), ""},
      {"other skip text without figures", "Internet", std::nullopt, "pulada: sem rede", {}, ""},
      {"skip text with a timing",
       "Internet",
       timingsOf({{"velocimetro_internet", 5}}),
       "pulada: sem rede",
       {},
       "\n--- [Etapa 4] Resultados do Teste de Performance / Velocímetro "
       "ORVANTE (via Internet) (Executado em 0.01s) ---\n  └─ Motivo: "
       "pulada: sem rede\n"},
      {"not selected",
       "Internet",
       std::nullopt,
       "Etapa ignorada pelo usuário",
       {},
       internet + "  └─ Motivo: Etapa ignorada pelo usuário\n"},
      {"state network unreachable",
       "Rede Estadual",
       timingsOf({{"velocimetro_estadual", 2000}}),
       "Rede Estadual Inacessível (teste ignorado)",
       {},
       estadual + "  └─ Motivo: Rede Estadual Inacessível (teste ignorado)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    report::VelocimetroResult r;
    r.Error = c.error;
    r.Speed.TotalDuration = c.total;
    EXPECT_EQ(formatVelocimetroResult(c.label, c.timings, r, {}), c.want);
  }
}

TEST(VelocimetroTest, GradesFollowTheLabel) {
  report::AnalysisResults a;
  a.PublicTTFBStatus = "P-ttfb";
  a.PublicUploadStatus = "P-up";
  a.EstadualTTFBStatus = "E-ttfb";
  a.EstadualUploadStatus = "E-up";
  report::VelocimetroResult r;
  // One nanosecond short of 121 ms, yet 120ms is expected: the fraction is cut off, not rounded.
  r.Trace.ServerProcessing = nanoseconds(120999999);
  // 40.125 is exact in binary, so it is a true tie and two decimals give the even 40.12.
  r.Speed.UploadMbps = 40.125;
  const std::string pub = formatVelocimetroResult("Internet", std::nullopt, r, a);
  EXPECT_TRUE(contains(pub, "  └─ Processamento Servidor (TTFB): 120ms P-ttfb\n")) << pub;
  EXPECT_TRUE(contains(pub, "  └─ Upload        :    40.12 Mbps P-up\n" + kRule)) << pub;
  EXPECT_FALSE(contains(pub, "Identidade")) << pub;
  const std::string est = formatVelocimetroResult("Rede Estadual", std::nullopt, r, a);
  EXPECT_TRUE(contains(est, "(TTFB): 120ms E-ttfb\n")) << est;
  EXPECT_TRUE(contains(est, "Mbps E-up\n")) << est;
}

TEST(PublicSpeedtestTest, Presence) {
  struct Case {
    const char* name;
    StepTimings timings;
    std::string host;
    std::string error;
    bool present;
  };
  // A nonzero timing or a server host is enough to show the section, but the text "Etapa pulada
  // pelo usuário" removes it even when both are there.
  const Case cases[] = {
      {"neither timing nor server", std::nullopt, "", "", false},
      {"not selected", timingsOf({{"public_speedtest", 0}}), "", "Etapa ignorada pelo usuário",
       false},
      {"skipped by the user", timingsOf({{"public_speedtest", 9}}), "h",
       "Etapa pulada pelo usuário", false},
      {"timing", timingsOf({{"public_speedtest", 9}}), "", "", true},
      {"server", std::nullopt, "h:8080", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    publicspeedtest::Result r;
    r.ServerHost = c.host;
    r.Error = c.error;
    EXPECT_EQ(!formatPublicSpeedtest(c.timings, r, {}).empty(), c.present);
  }
  publicspeedtest::Result failed;
  failed.Error = "sem servidores";
  // Unlike the velocimetro cases with a reason, a failure here is followed by the closing rule.
  EXPECT_EQ(formatPublicSpeedtest(timingsOf({{"public_speedtest", 1500}}), failed, {}),
            "\n--- [Etapa 6] Resultados do Teste Velocímetro Internet Público (Speedtest.net by "
            "Ookla) (Executado em 1.50s) ---\n  └─ Motivo: sem servidores\n" +
                kRule);
}

TEST(DeepHealthTest, AverageRoundsHalfToEvenAndLongURLsAreCut) {
  report::AnalysisResults a;
  a.DeepHealthStatus = "S";
  // The first URL has 14 + 27 = 41 bytes and is cut. The averages test the rounding: 12.5 goes to
  // the even 12, 13.5 to 14 and 12.6 to 13, whereas rounding halves up would give 13 for the
  // first. One hit of the first entry failed, but without a FailureSummary it gets no line among
  // the failure details.
  a.DeepHealthAnalysis = std::vector<report::AnalyzedDeepHealthResult>{
      {.URL = "https://a.gov/" + std::string(27, 'x'),
       .OverallStatus = "ok",
       .TotalHits = 30,
       .SuccessfulHits = 29,
       .AvgTimeMs = 12.5,
       .MinTimeMs = 1,
       .MaxTimeMs = 90},
      {.URL = "https://b.gov/",
       .OverallStatus = "ok",
       .FailureSummary = "2 falhas",
       .AvgTimeMs = 13.5},
      {.URL = "https://c.gov/", .OverallStatus = "ok", .AvgTimeMs = 12.6},
  };
  EXPECT_EQ(
      formatDeepHealthResults(std::nullopt, a),
      "\n--- [Etapa 7] Inspeção Profunda de Aplicações  ---\n"
      "  Status Geral da Etapa: S\n"
      "ENDPOINT (URL)                            STATUS      HITS (OK/TOTAL)  LATÊNCIA "
      "(MÉDIA/MIN/MAX)\n"
      "---------------                           ----------  ---------------  "
      "------------------------\n"
      "https://a.gov/xxxxxxxxxxxxxxxxxxxxxxx...  ok          29/30            12ms / 1ms / "
      "90ms\n"
      "https://b.gov/                            ok          0/0              14ms / 0ms / 0ms\n"
      "https://c.gov/                            ok          0/0              13ms / 0ms / 0ms\n"
      "\n  --- Detalhes das Falhas ---\n"
      "  [AVISO] https://b.gov/: 2 falhas\n" +
          kRule);
  // With no entries, the timing alone decides: 0 leaves the section out, 1 brings it in.
  EXPECT_EQ(formatDeepHealthResults(timingsOf({{"deephealth", 0}}), {}), "");
  EXPECT_NE(formatDeepHealthResults(timingsOf({{"deephealth", 1}}), {}), "");
}

TEST(InfraStatusTest, SnapshotsAndIssueTree) {
  using statuspage::Issue;
  using Issues = std::vector<Issue>;
  const std::string wide = std::string(74, '-') + "\n";
  auto at = [](int64_t hour, int32_t offset) {
    base::Time t;
    t.secondsSinceYear1 = 63'895'000'000 + hour * 3600;  // a day in 2025, at midnight UTC
    // Dropping the remainder goes back to midnight, so the clock reads hour:05:07 in UTC whatever
    // the start value.
    t.secondsSinceYear1 -= t.secondsSinceYear1 % 86400;
    t.secondsSinceYear1 += hour * 3600 + 5 * 60 + 7;
    t.offsetSeconds = offset;
    return t;
  };
  struct Case {
    const char* name;
    std::string infra;
    json::List<statuspage::Snapshot> snapshots;
    std::string want;
  };
  // No snapshots means no section, even with a bad grade. A good grade hides the issues a snapshot
  // carries, and a collection error replaces them. at(2, -3 * 3600) is 02:05:07 UTC, which three
  // hours west reads 23:05:07 of the day before. In the last case each level moves two blanks
  // right, and "Warning" gets the unknown icon because of its capital.
  const Case cases[] = {
      {"no snapshot", "❌ Ruim", std::nullopt, ""},
      {"empty list", "❌ Ruim", std::vector<statuspage::Snapshot>{}, ""},
      {"all good", std::string(kGood),
       std::vector<statuspage::Snapshot>{{.StepID = "start", .Issues = Issues{{"x", "outage"}}}},
       "  └─ Todos os serviços monitorados estavam operacionais durante o teste.\n" + wide},
      {"nothing to detail", "⚠️ Atenção",
       std::vector<statuspage::Snapshot>{{.StepID = "start"},
                                         {.StepID = "end", .Issues = Issues{}}},
       "  └─ Não foi possível detalhar os incidentes.\n" + wide},
      {"collection error, unknown step, west of UTC", "❌ Ruim",
       std::vector<statuspage::Snapshot>{{.StepID = "extra",
                                          .Timestamp = at(2, -3 * 3600),
                                          .Error = "HTTP 503",
                                          .Issues = Issues{{"ignored", "outage"}}}},
       "\n  [extra - 23:05:07]\n    ❌ Erro de Coleta: HTTP 503\n" + wide},
      {"icons and indentation", "❌ Ruim",
       std::vector<statuspage::Snapshot>{
           {.StepID = "apphealth",
            .Timestamp = at(12, 0),
            .Issues = Issues{{"A", "OK", "",
                              Issues{{"B", "operational", "",
                                      Issues{{"C", "disaster"}, {"D", "Warning"}}},
                                     {"E", "maintenance"}}},
                             {"F", "average"}}}},
       "\n  [Etapa 3 - Teste Rápido de Aplicações - 12:05:07]\n"
       "    📂 A (OK)\n"
       "      📂 B (operational)\n"
       "        ❌ C (disaster)\n"
       "        ❓ D (Warning)\n"
       "      🔧 E (maintenance)\n"
       "    ⚠️ F (average)\n" +
           wide},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    report::AnalyzedReport doc;
    doc.Analysis.InfraStatus = c.infra;
    doc.StatusPage = c.snapshots;
    const std::string head =
        "\n--- [Infraestrutura] Status dos Serviços (Status Page) ---\n"
        "  Status Geral: " +
        c.infra + "\n";
    // The want text holds just the part below the heading, so an empty one has to mean an empty
    // result and not a bare heading.
    EXPECT_EQ(formatInfraStatus(doc), c.want.empty() ? "" : head + c.want);
  }
}

TEST(IssueTreeTest, IconsCompareExactly) {
  struct Case {
    const char* status;
    const char* icon;
  };
  // Matching is case-sensitive: "OK" and "outage" have icons, while "ok" and "Outage" fall to the
  // question mark, as does an empty status.
  const Case cases[] = {
      {"OK", "📂"},
      {"Normal", "📂"},
      {"operational", "📂"},
      {"maintenance", "🔧"},
      {"average", "⚠️"},
      {"warning", "⚠️"},
      {"degraded", "⚠️"},
      {"high", "❌"},
      {"outage", "❌"},
      {"disaster", "❌"},
      {"ok", "❓"},
      {"Outage", "❓"},
      {"", "❓"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    // Text already in out must survive, since formatIssueTree appends to it.
    std::string out = "before\n";
    formatIssueTree(out, "  ", {.Name = "n", .Status = c.status, .Message = "not printed"});
    EXPECT_EQ(out, std::string("before\n  ") + c.icon + " n (" + c.status + ")\n");
  }
}

}  // namespace
}  // namespace kavrilo::presenter
