/*
 * Feeds fixed per-processor samples through a fake host and checks the mean, the two error texts
 * and the requested sample length.
 */
#include "sysmetrics/cpu_usage.h"

#include <gtest/gtest.h>

#include "sysmetrics/fake_host_metrics.h"

namespace kavrilo::sysmetrics {
namespace {

TEST(GetPlatformCPUUsageTest, MeanOfOneSecondPerProcessorSample) {
  struct Case {
    std::string name;
    base::Outcome<std::vector<double>> perCpu;
    double want;
    std::string wantError;
  };
  // The mean case is (10 + 30 + 50 + 70) / 4 = 40; both failures must also return 0 as the value.
  const Case cases[] = {
      {"mean of the processors", {{10, 30, 50, 70}, {}}, 40, ""},
      {"sample fails",
       {{}, base::Error("open /proc/stat: denied")},
       0,
       "falha ao coletar uso de CPU (per-core): open /proc/stat: denied"},
      {"no processor listed", {{}, {}}, 0, "nenhuma CPU encontrada"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHostMetrics host;
    host.perCpu = c.perCpu;
    const auto [usage, error] = getPlatformCPUUsage(host);
    EXPECT_DOUBLE_EQ(usage, c.want);
    EXPECT_EQ(error.message(), c.wantError);
    // Holds for the failing cases too, because the sample is requested before anything can fail.
    EXPECT_EQ(host.perCpuInterval, std::chrono::seconds(1));
  }
}

}  // namespace
}  // namespace kavrilo::sysmetrics
