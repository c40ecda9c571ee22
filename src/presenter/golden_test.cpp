#include <gtest/gtest.h>
#include <time.h>

#include <filesystem>
#include <optional>
#include <string>

#include "json/json.h"
#include "presenter/layout.h"
#include "presenter/report_text.h"
#include "report/analyzed_report.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace kavrilo::presenter {
namespace {

// Times read back keep the zone name only when the local zone has their
// offset; the expected texts were made in UTC.
class UTCZone {
 public:
  UTCZone() {
    env_.emplace().Set("TZ", "UTC0");
    tzset();
  }
  ~UTCZone() {
    env_.reset();
    tzset();
  }

 private:
  std::optional<testing::ScopedEnv> env_;
};

std::filesystem::path testdata(const std::string& name) {
  return std::filesystem::path(KAVRILO_TESTDATA_DIR) / name;
}

// Each document is rendered and compared with its expected text, which was
// checked line by line against the layout the support staff read.
TEST(GoldenTest, RendersCompleteDocuments) {
  UTCZone zone;
  for (const char* name :
       {"full_run", "near_empty_run", "cut_and_align_run", "state_network_unreachable_run"}) {
    SCOPED_TRACE(name);
    report::AnalyzedReport document;
    const std::string json = testing::ReadFile(testdata(std::string(name) + ".json"));
    ASSERT_FALSE(json::Decode(json, document)) << json::Decode(json, document).message();
    const std::string want = testing::ReadFile(testdata(std::string(name) + ".txt"));
    const std::string got = FormatFullReport(document);
    EXPECT_EQ(got, want);
    EXPECT_EQ(FormatFullReport(document), got) << "the same report gives the same text";
  }
}

void replaceOnce(std::string& text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
}

// Texts servers sent (the detected address, the speed-test server and ISP)
// must not drive the terminal nor break a line: only those fields change, and
// only where they carry control characters or invalid bytes.
TEST(GoldenTest, ShowsControlCharactersOfOutsideTextsAsEscapes) {
  UTCZone zone;
  report::AnalyzedReport document;
  ASSERT_FALSE(json::Decode(testing::ReadFile(testdata("full_run.json")), document));
  report::FullReport& r = document.Report;
  r.PublicVelocimetroResult.Speed.Metadata.DetectedIP = "177.22.10.5\x1b]0;owned\x07\x1b[2J";
  r.PublicSpeedtestResult.ServerName = "Goi\xffnia\n2026/01/01 00:00:00 forjada";
  r.PublicSpeedtestResult.ClientMetadata.Isp =
      "Operadora\xc2\x9b"
      "31m Exemplo\x7f";

  std::string want = testing::ReadFile(testdata("full_run.txt"));
  replaceOnce(want, "IP Detectado   : 177.22.10.5\n",
              "IP Detectado   : 177.22.10.5\\x1b]0;owned\\x07\\x1b[2J\n");
  replaceOnce(want, "Goiânia (", "Goi\uFFFDnia\\x0a2026/01/01 00:00:00 forjada (");
  replaceOnce(want, "Operadora Exemplo\n", "Operadora\\u009b31m Exemplo\\x7f\n");
  EXPECT_EQ(FormatFullReport(document), want);
}

// Removes every block that starts with `start` and ends after `end`.
void eraseBlocks(std::string& text, const std::string& start, const std::string& end) {
  for (auto at = text.find(start); at != std::string::npos; at = text.find(start, at)) {
    const auto stop = text.find(end, at + start.size());
    ASSERT_NE(stop, std::string::npos) << start;
    text.erase(at, stop + end.size() - at);
  }
}

// A document saved before the verdict, the bufferbloat grades, the DNS
// answer comparison and the interception check existed
// renders exactly as it did then: without those lines.
TEST(GoldenTest, OlderDocumentsRenderWithoutTheNewerLines) {
  UTCZone zone;
  report::AnalyzedReport document;
  ASSERT_FALSE(json::Decode(testing::ReadFile(testdata("full_run.json")), document));
  document.Analysis.Diagnosis = {};
  document.Analysis.PublicBufferbloatStatus.clear();
  document.Analysis.EstadualBufferbloatStatus.clear();
  document.Analysis.DNSAnswerComparisons.reset();
  document.Analysis.DNSConsistencyStatus.clear();
  document.Analysis.InterceptionStatus.clear();
  document.Analysis.DNSRewriteStatus.clear();

  std::string want = testing::ReadFile(testdata("full_run.txt"));
  eraseBlocks(want, "\n--- [Diagnóstico] Onde está o problema ---\n", std::string(kStepRule));
  eraseBlocks(want, "\n  --- Responsividade sob Carga (Bufferbloat) ---\n", "\n");
  eraseBlocks(want, "\n  --- Respostas DNS: Sistema x Rede Estadual ---\n", "\n");
  eraseBlocks(want, "\n  --- Portal Cativo, Proxy e Reescrita de DNS ---\n",
              "  └─ Nome inexistente : não verificado ℹ️ Info\n");
  EXPECT_EQ(FormatFullReport(document), want);
}

}  // namespace
}  // namespace kavrilo::presenter
