/*
 * Checks the process-name scan at two levels: the matching and naming rules on plain lists of
 * names, then the wrapper that takes the names from a host. The rules run against the program's
 * own pattern table, so the expected strings depend on its rows and their order, and a change to
 * the table can change them. One test switches the process-wide LC_CTYPE locale and has to put it
 * back before it ends.
 */
#include "sysmetrics/av_scan.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "sysmetrics/fake_host_metrics.h"

namespace kavrilo::sysmetrics {
namespace {

TEST(DetectSecurityProductsTest, NamingRules) {
  struct Case {
    std::string name;
    std::vector<std::string> processes;
    std::string want;
  };
  // The reported text comes from the table row, not from the process: "MCSHIELD.EXE" gives
  // "mcshield", and two different executables whose rows share one product name give that name
  // once.
  const Case cases[] = {
      {"nothing known", {"bash", "sshd", "yes"}, "Não detectado"},
      {"no processes", {}, "Não detectado"},
      {"both XProtect rows match, reported once", {"XProtectService"}, "XProtect (Apple)"},
      {"sentineld matches two rows, both reported in table order",
       {"sentineld"},
       "sentinel, sentineld"},
      {"letter case ignored; falcond and Falcon rows give one name",
       {"FalconD"},
       "CrowdStrike Falcon"},
      {".exe dropped and replaced", {"MsMpEng.exe", "NisSrv.exe"}, "Windows Defender"},
      {".exe dropped without replacement", {"MCSHIELD.EXE"}, "mcshield"},
      {"pattern anywhere in the name", {"/opt/x/mdatp_audisp_plugin"}, "Microsoft Defender (ATP)"},
      {"order of first detection across processes, each once",
       {"clamd", "JamfProtect", "clamd", "freshclam"},
       "clamd, JamfProtect, freshclam"},
      {"one name, several rows: table order, not position in the name",
       {"com.crowdstrike.falcon.Agent"},
       "CrowdStrike Falcon, com.crowdstrike."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(detectSecurityProducts(c.processes), c.want);
  }
}

// Under a Turkish locale the C library's tolower leaves 'I' as it is (its
// lower case there is the dotless i); the scan must ignore letter case all the
// same, since the window process runs under the user's locale. Runs only where
// such a locale is installed.
TEST(DetectSecurityProductsTest, LetterCaseIgnoredWhateverTheLocale) {
  // Copied into a string because a later setlocale call may overwrite the text that the returned
  // pointer refers to.
  const std::string previous = std::setlocale(LC_CTYPE, nullptr);
  // A setlocale call that fails leaves the locale unchanged, so the skip has nothing to restore.
  if (!std::setlocale(LC_CTYPE, "tr_TR.UTF-8") && !std::setlocale(LC_CTYPE, "az_AZ.UTF-8")) {
    GTEST_SKIP() << "no Turkish or Azerbaijani locale installed";
  }
  struct Case {
    std::string process, want;
  };
  // Both names contain a capital 'I', the letter on which the locale's folding and the ASCII
  // folding differ.
  const Case cases[] = {
      {"SENTINELD", "sentinel, sentineld"},
      {"NISSRV.EXE", "Windows Defender"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.process);
    EXPECT_EQ(detectSecurityProducts({c.process}), c.want);
  }
  // Reached even after a mismatch, since EXPECT_EQ does not end the test; later tests in the
  // process then run under the locale found at the start.
  std::setlocale(LC_CTYPE, previous.c_str());
}

TEST(ScanProcessesForAVTest, UsesTheNamesThatCanBeRead) {
  struct Case {
    std::string name;
    base::Outcome<std::vector<platform::ProcessSample>> processes;
    std::string want;
  };
  // Only the name decides whether a process counts: the second one is kept although its other two
  // figures are absent.
  const Case cases[] = {
      {"list fails", {{}, base::Error("denied")}, "Erro ao listar processos"},
      {"unnamed processes skipped",
       {{{1, std::nullopt, 0.0, 0.0F}, {2, "clamd", std::nullopt, std::nullopt}}, {}},
       "clamd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHostMetrics host;
    host.processes = c.processes;
    EXPECT_EQ(scanProcessesForAV(host), c.want);
  }
}

}  // namespace
}  // namespace kavrilo::sysmetrics
