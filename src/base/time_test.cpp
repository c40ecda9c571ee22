/*
 * Checks the time functions against fixed instants and texts, mostly through tables of cases.
 * Times to be formatted are built with at(), while parsed ones are compared field by field and
 * then formatted again. Tests that depend on the local zone hold a ScopedZone for their whole
 * body, because the zone is process-wide state. Those that read the real clock compare within a
 * tolerance instead of expecting exact values.
 */
#include "base/time.h"

#include <gtest/gtest.h>

#include <ctime>
#include <optional>

#include "base/log_time.h"
#include "support/scoped_env.h"

namespace kavrilo::base {
namespace {

using std::chrono::seconds;
using std::chrono::system_clock;

// Written out instead of shared with the implementation, so a wrong epoch constant there makes the
// parse test fail.
constexpr int64_t kSecondsYear1ToUnix = 62135596800;
// 2025-10-14T12:30:00Z
constexpr int64_t kOctober14 = 1760445000;

// `nanos` counts forward from `unixSeconds` even before 1970: -1 with 500000000 is half a second
// before the epoch.
Time at(int64_t unixSeconds, int32_t nanos, int32_t offset, std::string zone) {
  const system_clock::time_point tp{seconds(unixSeconds) + Duration(nanos)};
  return Time::FromSystem(tp, offset, std::move(zone));
}

// Puts the process in a zone three hours west of UTC, abbreviated "-03", for
// the lifetime of the object. A POSIX TZ rule, so no zone database is needed.
class ScopedZone {
 public:
  explicit ScopedZone(const std::string& tz) {
    env_.emplace().Set("TZ", tz);
    // The C library picks up a changed TZ when tzset runs, so the variable has to be set first.
    tzset();
  }
  ~ScopedZone() {
    // The environment guard must go before tzset is called. Left to ordinary member destruction,
    // it would be destroyed only after this body, and tzset would still see the test's zone.
    env_.reset();
    tzset();
  }

 private:
  std::optional<testing::ScopedEnv> env_;
};

TEST(TimeTest, Formats) {
  struct Case {
    const char* name;
    Time time;
    const char* rfc3339;
    const char* rfc1123;
    const char* clock;
    const char* log;
  };
  // The cases cover the unset time, named and unnamed offsets, trimmed fractions and dates around
  // leap days. 1709251199 is 2024-02-29T23:59:59Z, so an offset of one hour moves the reading to 1
  // March.
  const Case cases[] = {
      {"unset", Time{}, "0001-01-01T00:00:00Z", "Mon, 01 Jan 0001 00:00:00 UTC", "00:00:00",
       "0001/01/01 00:00:00"},
      {"west with zone name", at(kOctober14, 123456789, -3 * 3600, "-03"),
       "2025-10-14T09:30:00.123456789-03:00", "Tue, 14 Oct 2025 09:30:00 -03", "09:30:00",
       "2025/10/14 09:30:00"},
      {"west without zone name", at(kOctober14, 0, -3 * 3600, ""), "2025-10-14T09:30:00-03:00",
       "Tue, 14 Oct 2025 09:30:00 -0300", "09:30:00", "2025/10/14 09:30:00"},
      {"half-hour east", at(kOctober14, 0, 5 * 3600 + 1800, "IST"), "2025-10-14T18:00:00+05:30",
       "Tue, 14 Oct 2025 18:00:00 IST", "18:00:00", "2025/10/14 18:00:00"},
      {"100 ns", at(kOctober14, 100, 0, "UTC"), "2025-10-14T12:30:00.0000001Z",
       "Tue, 14 Oct 2025 12:30:00 UTC", "12:30:00", "2025/10/14 12:30:00"},
      {"offset crosses leap day", at(1709251199, 0, 3600, ""), "2024-03-01T00:59:59+01:00",
       "Fri, 01 Mar 2024 00:59:59 +0100", "00:59:59", "2024/03/01 00:59:59"},
      {"before 1970", at(-1, 500000000, 0, "UTC"), "1969-12-31T23:59:59.5Z",
       "Wed, 31 Dec 1969 23:59:59 UTC", "23:59:59", "1969/12/31 23:59:59"},
      {"leap century", at(951883506, 0, 0, ""), "2000-03-01T04:05:06Z",
       "Wed, 01 Mar 2000 04:05:06 UTC", "04:05:06", "2000/03/01 04:05:06"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FormatRFC3339(c.time), c.rfc3339);
    EXPECT_EQ(FormatRFC1123(c.time), c.rfc1123);
    EXPECT_EQ(FormatClock(c.time), c.clock);
    EXPECT_EQ(FormatLogTime(c.time), c.log);
  }
}

TEST(TimeTest, ParsesWhatItFormats) {
  // POSIX TZ rules count hours west of UTC as positive, so 3 here means an offset of -10800
  // seconds.
  ScopedZone zone("<-03>3");
  struct Case {
    const char* text;
    int64_t unixSeconds;
    int32_t nanos;
    int32_t offset;
    const char* zoneName;
    const char* formatted;
  };
  // Only the offset that matches the local zone gets a name. "+00:00" is parsed without one,
  // unlike "Z", yet both are formatted as "Z".
  const Case cases[] = {
      {"2025-10-14T09:30:00.123456789-03:00", kOctober14, 123456789, -10800, "-03",
       "2025-10-14T09:30:00.123456789-03:00"},
      {"2025-10-14T18:00:00+05:30", kOctober14, 0, 19800, "", "2025-10-14T18:00:00+05:30"},
      {"2025-10-14T12:30:00Z", kOctober14, 0, 0, "UTC", "2025-10-14T12:30:00Z"},
      {"2025-10-14T12:30:00+00:00", kOctober14, 0, 0, "", "2025-10-14T12:30:00Z"},
      {"2025-10-14T12:30:00.5Z", kOctober14, 500000000, 0, "UTC", "2025-10-14T12:30:00.5Z"},
      {"2025-10-14T12:30:00.000000100Z", kOctober14, 100, 0, "UTC", "2025-10-14T12:30:00.0000001Z"},
      {"2025-10-14T12:30:00.1234567899999Z", kOctober14, 123456789, 0, "UTC",
       "2025-10-14T12:30:00.123456789Z"},
      {"0001-01-01T00:00:00Z", -kSecondsYear1ToUnix, 0, 0, "UTC", "0001-01-01T00:00:00Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto [t, err] = ParseRFC3339(c.text);
    // Ends the test on a failed parse, since the fields checked below would only hold the unset
    // time.
    ASSERT_FALSE(err) << err.message();
    EXPECT_EQ(t.secondsSinceYear1, c.unixSeconds + kSecondsYear1ToUnix);
    EXPECT_EQ(t.nanos, c.nanos);
    EXPECT_EQ(t.offsetSeconds, c.offset);
    EXPECT_EQ(t.zoneName, c.zoneName);
    EXPECT_EQ(FormatRFC3339(t), c.formatted);
  }
}

TEST(TimeTest, RejectsWhatRFC3339DoesNotAllow) {
  struct Case {
    const char* text;
    const char* error;
  };
  // In the last case the input holds the single byte 0xFF, while the raw string expects the four
  // characters of its escaped form. The "+24:00" case passes the first offset check and is refused
  // by the later, stricter one.
  const Case cases[] = {
      {"", R"(parsing time "" as "2006-01-02T15:04:05Z07:00": cannot parse "" as "2006")"},
      {"2025-10-14 09:30:00Z",
       R"(parsing time "2025-10-14 09:30:00Z" as "2006-01-02T15:04:05Z07:00": cannot parse " 09:30:00Z" as "T")"},
      {"2025-10-14T09:30:00",
       R"(parsing time "2025-10-14T09:30:00" as "2006-01-02T15:04:05Z07:00": cannot parse "" as "Z07:00")"},
      {"2025-10-14T09:30:00+0300",
       R"(parsing time "2025-10-14T09:30:00+0300" as "2006-01-02T15:04:05Z07:00": cannot parse "+0300" as "Z07:00")"},
      {"2025-10-14T9:30:00Z",
       R"(parsing time "2025-10-14T9:30:00Z" as "2006-01-02T15:04:05Z07:00": cannot parse "9" as "15")"},
      {"2025-10-14T09:30:00,5Z",
       R"(parsing time "2025-10-14T09:30:00,5Z" as "2006-01-02T15:04:05Z07:00": cannot parse "," as ".")"},
      {"2025-13-01T00:00:00Z", R"(parsing time "2025-13-01T00:00:00Z": month out of range)"},
      {"2025-02-29T00:00:00Z", R"(parsing time "2025-02-29T00:00:00Z": day out of range)"},
      {"2025-10-14T24:00:00Z", R"(parsing time "2025-10-14T24:00:00Z": hour out of range)"},
      {"2025-10-14T09:30:00+24:00",
       R"(parsing time "2025-10-14T09:30:00+24:00": timezone offset out of range)"},
      {"2025-10-14T09:30:00Z\xff",
       R"(parsing time "2025-10-14T09:30:00Z\xff": extra text: "\xff")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto [t, err] = ParseRFC3339(c.text);
    EXPECT_EQ(err.message(), c.error);
    // A failure must hand back the unset time, not the fields read so far.
    EXPECT_EQ(t, Time{});
  }
}

TEST(TimeTest, NowCarriesTheLocalZone) {
  ScopedZone zone("<-03>3");
  const Time now = Now();
  EXPECT_EQ(now.offsetSeconds, -3 * 3600);
  EXPECT_EQ(now.zoneName, "-03");
  EXPECT_LT(std::chrono::abs(system_clock::now() - now.ToSystem()), seconds(60));
}

TEST(TimeTest, ConvertsToTheSystemClock) {
  const system_clock::time_point beforeUnix{-Duration(1500)};
  // The zone offset affects only how the instant is displayed, so the round trip must return the
  // same time point. Being before 1970, it also exercises the rounding down of seconds.
  EXPECT_EQ(Time::FromSystem(beforeUnix, 3600, "").ToSystem(), beforeUnix);
  // The unset time is far outside the system clock's range.
  EXPECT_EQ(Time{}.ToSystem(), system_clock::time_point::min());
}

TEST(TimeTest, SinceSaturates) {
  const Time hourAgo = Time::FromSystem(system_clock::now() - std::chrono::hours(1), 0, "");
  const Duration elapsed = Since(hourAgo);
  EXPECT_GE(elapsed, std::chrono::hours(1));
  // The extra minute allows for a slow run.
  EXPECT_LT(elapsed, std::chrono::hours(1) + std::chrono::minutes(1));
  EXPECT_EQ(Since(Time{}), Duration::max());
}

}  // namespace
}  // namespace kavrilo::base
