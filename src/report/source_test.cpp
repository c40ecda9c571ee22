/*
 * Checks which source types are accepted, when the warning is logged, and that the executable's
 * name and path are filled in whatever the type.
 */
#include "report/source.h"

#include <gtest/gtest.h>

#include "support/log_capture.h"

namespace kavrilo::report {
namespace {

TEST(NewSource, TypesOtherThanCliAndGuiBecomeUnknown) {
  struct Case {
    std::string given, want;
    bool warns;
  };
  const Case cases[] = {{"cli", "cli", false}, {"gui", "gui", false}, {"GUI", "unknown", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    testing::LogCapture log;
    ReportSource source = NewSource(c.given, "1.0.0");
    EXPECT_EQ(source.Type, c.want);
    EXPECT_EQ(log.contains("AVISO: Tipo de fonte de relatório desconhecido '" + c.given +
                           "', definindo como 'unknown'."),
              c.warns);
    // This is the test executable's own file name, so renaming that binary means changing both
    // expectations.
    EXPECT_EQ(source.BinaryName, "report_test");
    EXPECT_TRUE(source.FullPath.ends_with("/report_test"));
    EXPECT_EQ(source.ClientVersion, "1.0.0");
  }
}

}  // namespace
}  // namespace kavrilo::report
