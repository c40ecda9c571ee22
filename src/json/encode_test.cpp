/*
 * Compares the text Encode produces byte for byte with expected JSON, from single scalars to
 * nested records in both styles, and then checks the errors for values it cannot write. Tables of
 * successful cases go through encoded, which reports an unexpected error itself; the tests that
 * need the error or another style call Encode directly. Expected records depend on the order in
 * which Hop and Trace list their fields.
 */
#include "json/encode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kavrilo::json {
namespace {

using namespace std::chrono_literals;

template <class T>
std::string encoded(const T& value) {
  auto [text, err] = Encode(value);
  // EXPECT does not stop the test, so after an error the empty text is still returned and the
  // caller's comparison fails as well.
  EXPECT_FALSE(err) << err.message();
  return text;
}

// Takes a UTC instant and the offset, in seconds east of UTC, at which it is shown. 1760445000 is
// 12:30:00 UTC, so an offset of -3 * 3600 is written as 09:30:00-03:00.
base::Time at(int64_t unixSeconds, int32_t nanos, int32_t offset) {
  const std::chrono::system_clock::time_point tp{std::chrono::seconds(unixSeconds) +
                                                 base::Duration(nanos)};
  return base::Time::FromSystem(tp, offset, "");
}

TEST(EncodeTest, Strings) {
  struct Case {
    const char* name;
    // A std::string rather than a pointer, so that an input can contain a zero byte.
    std::string in;
    const char* out;
  };
  const Case cases[] = {
      {"plain", "report", R"("report")"},
      {"quote and backslash", R"(a"b\c)", R"("a\"b\\c")"},
      {"short escapes", "\n\r\t\b\f", R"("\n\r\t\b\f")"},
      {"other control bytes", std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"DEL is printable", "\x7f", "\"\x7f\""},
      {"html characters", "<a&b>", R"("\u003ca\u0026b\u003e")"},
      {"line and paragraph separators", "a\u2028b\u2029", R"("a\u2028b\u2029")"},
      {"multibyte text stays", "✅ Bom ção 𝄞", R"("✅ Bom ção 𝄞")"},
      {"invalid byte",
       "a\xff"
       "b",
       R"("a\ufffdb")"},
      {"stray continuation byte", "\x80", R"("\ufffd")"},
      {"truncated sequence, one per byte",
       "\xe2\x82"
       "a",
       R"("\ufffd\ufffda")"},
      {"truncated at the end", "a\xf0\x9f", R"("a\ufffd\ufffd")"},
      {"overlong encoding", "\xc0\x80", R"("\ufffd\ufffd")"},
      {"encoded surrogate", "\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(encoded(c.in), c.out);
  }
}

TEST(EncodeTest, Doubles) {
  struct Case {
    double in;
    const char* out;
  };
  // The cases sit on both sides of the switch in notation: 1e-6 and 1e20 are written out in full,
  // 1e-7 and 1e21 with an exponent. Digits are the fewest that read back as the same double, which
  // for 0.1 + 0.2 is 17.
  const Case cases[] = {
      {0, "0"},
      {-0.0, "-0"},
      {1, "1"},
      {-2.5, "-2.5"},
      {0.1 + 0.2, "0.30000000000000004"},
      {123456789.125, "123456789.125"},
      {1e-6, "0.000001"},
      {1e-7, "1e-7"},
      {-1.5e-7, "-1.5e-7"},
      {1e-10, "1e-10"},
      {5e-324, "5e-324"},
      {1e20, "100000000000000000000"},
      // Large integers are padded with zeros past the shortest digits.
      {1152921504606846976.0, "1152921504606847000"},
      {1e21, "1e+21"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    EXPECT_EQ(encoded(c.in), c.out);
  }
}

TEST(EncodeTest, FloatsUseSinglePrecision) {
  struct Case {
    float in;
    const char* out;
  };
  // Widened to a double, 0.1f would need 0.10000000149011612, so "0.1" shows that the digits are
  // chosen for a float. The thresholds for exponents are the same as for doubles.
  const Case cases[] = {
      {0.1f, "0.1"},
      {1.1f, "1.1"},
      {50.5f, "50.5"},
      {16777217.0f, "16777216"},  // not representable, rounds down
      {1e20f, "100000000000000000000"},
      {1e21f, "1e+21"},
      {3.4e38f, "3.4e+38"},
      {1e-7f, "1e-7"},
      {-0.0f, "-0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    EXPECT_EQ(encoded(c.in), c.out);
  }
}

TEST(EncodeTest, OtherScalars) {
  // This value has no positive counterpart in int64_t, so printing it by negating first would
  // overflow.
  EXPECT_EQ(encoded(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
  EXPECT_EQ(encoded(int32_t{-5}), "-5");
  EXPECT_EQ(encoded(true), "true");
  // Durations are written as whole nanoseconds: 1500 ms is 1500000000.
  EXPECT_EQ(encoded(base::Duration(1500ms)), "1500000000");
  EXPECT_EQ(encoded(base::Time{}), R"("0001-01-01T00:00:00Z")");
  EXPECT_EQ(encoded(at(1760445000, 123456789, -3 * 3600)),
            R"("2025-10-14T09:30:00.123456789-03:00")");
  // With zero nanoseconds no fraction is written, and 12:30 UTC plus 5:30 gives 18:00.
  EXPECT_EQ(encoded(at(1760445000, 0, 5 * 3600 + 1800)), R"("2025-10-14T18:00:00+05:30")");
}

struct Hop {
  int64_t Index = 0;
  std::string Host;
  double LatencyMs = 0;

  template <class Self, class Visit>
  static void fields(Self& r, Visit&& f) {
    f("index", r.Index);
    f("host", r.Host, kOmitEmpty);
    f("latency_ms", r.LatencyMs);
  }
};

// Pairs optional lists and maps with plain containers, and members that are written regardless
// with ones marked kOmitEmpty, so that each combination shows in the expected text.
struct Trace {
  std::string Target;
  List<Hop> Hops;
  List<std::string> Notes;
  Map<int64_t> Counts;
  // A plain vector cannot be absent, so when empty it is written as [] and not as null.
  std::vector<int32_t> Always;
  std::map<std::string, std::string> Labels;
  Hop Last;
  base::Time Started;
  // Omitted when empty.
  std::string Error;
  List<std::string> Warnings;
  Map<int64_t> Extra;
  bool Partial = false;
  int64_t Retries = 0;
  double Score = 0;
  base::Duration Elapsed{};
  base::Time Finished;  // a time is never empty

  template <class Self, class Visit>
  static void fields(Self& r, Visit&& f) {
    f("target", r.Target);
    f("hops", r.Hops);
    f("notes", r.Notes);
    f("counts", r.Counts);
    f("always", r.Always);
    f("labels", r.Labels);
    f("last", r.Last);
    f("started", r.Started);
    f("error", r.Error, kOmitEmpty);
    f("warnings", r.Warnings, kOmitEmpty);
    f("extra", r.Extra, kOmitEmpty);
    f("partial", r.Partial, kOmitEmpty);
    f("retries", r.Retries, kOmitEmpty);
    f("score", r.Score, kOmitEmpty);
    f("elapsed", r.Elapsed, kOmitEmpty);
    f("finished", r.Finished, kOmitEmpty);
  }
};

TEST(EncodeTest, Records) {
  Trace empty;

  Trace created;
  // emplace makes a list present but empty, so hops changes from null to []. Warnings and Extra
  // get the same treatment yet stay out of the text, because kOmitEmpty drops absent and empty
  // alike.
  created.Hops.emplace();
  created.Notes.emplace();
  created.Counts.emplace();
  created.Warnings.emplace();
  created.Extra.emplace();

  Trace filled;
  filled.Target = "a<b";
  // The second hop has no host, so that member is missing from its object while the first hop
  // keeps it.
  filled.Hops = {{{1, "gw", 0.5}, {2, "", 12.25}}};
  // Given out of order on purpose: by byte value "B" (66) precedes "a" (97) and "b" (98).
  filled.Counts = {{{"b", 2}, {"a", 1}, {"B", 3}}};
  filled.Always = {7};
  filled.Labels = {{"z", "last"}, {"k", "first"}};
  filled.Error = "falhou";
  filled.Warnings = {{"w"}};
  // The map has an entry, so it is written even though the entry's value is 0; emptiness is judged
  // for the member, not for what it contains.
  filled.Extra = {{{"x", 0}}};
  filled.Partial = true;
  filled.Retries = -1;
  filled.Score = 0.5;
  filled.Elapsed = 2ms;

  struct Case {
    const char* name;
    // Refers to the records declared above, which have to outlive the table.
    const Trace& in;
    const char* out;
  };
  const Case cases[] = {
      {"never created lists and maps are null", empty,
       R"({"target":"","hops":null,"notes":null,"counts":null,"always":[],"labels":{},)"
       R"("last":{"index":0,"latency_ms":0},"started":"0001-01-01T00:00:00Z",)"
       R"("finished":"0001-01-01T00:00:00Z"})"},
      {"created empty lists and maps", created,
       R"({"target":"","hops":[],"notes":[],"counts":{},"always":[],"labels":{},)"
       R"("last":{"index":0,"latency_ms":0},"started":"0001-01-01T00:00:00Z",)"
       R"("finished":"0001-01-01T00:00:00Z"})"},
      {"filled, maps sorted byte-wise", filled,
       R"({"target":"a\u003cb","hops":[{"index":1,"host":"gw","latency_ms":0.5},)"
       R"({"index":2,"latency_ms":12.25}],"notes":null,"counts":{"B":3,"a":1,"b":2},)"
       R"("always":[7],"labels":{"k":"first","z":"last"},"last":{"index":0,"latency_ms":0},)"
       R"("started":"0001-01-01T00:00:00Z","error":"falhou","warnings":["w"],"extra":{"x":0},)"
       R"("partial":true,"retries":-1,"score":0.5,"elapsed":2000000,)"
       R"("finished":"0001-01-01T00:00:00Z"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(encoded(c.in), c.out);
  }
}

TEST(EncodeTest, Indented) {
  Trace t;
  t.Target = "x";
  t.Hops = {{{1, "gw", 0.5}}};
  // Empty containers stay on one line even in the indented style, whether optional like Notes or
  // plain like Always.
  t.Notes.emplace();
  t.Counts = {{{"a", 1}}};
  auto [text, err] = Encode(t, Style::kIndented);
  ASSERT_FALSE(err) << err.message();
  EXPECT_EQ(text, R"({
  "target": "x",
  "hops": [
    {
      "index": 1,
      "host": "gw",
      "latency_ms": 0.5
    }
  ],
  "notes": [],
  "counts": {
    "a": 1
  },
  "always": [],
  "labels": {},
  "last": {
    "index": 0,
    "latency_ms": 0
  },
  "started": "0001-01-01T00:00:00Z",
  "finished": "0001-01-01T00:00:00Z"
})");
}

TEST(EncodeTest, UnrepresentableValuesFailTheWholeDocument) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  Trace nanDeep;
  nanDeep.Hops = {{{1, "gw", 0.5}, {2, "x", nan}}};
  Trace infOmittable;
  // Score is marked kOmitEmpty, but only a value equal to 0 is left out, so the infinity reaches
  // the writer and fails.
  infOmittable.Score = -inf;
  Trace negativeYear;
  // Year 0 is a leap year of 366 days, so 400 days before the start of year 1 falls in year -1,
  // just outside the range.
  negativeYear.Started.secondsSinceYear1 = -400 * 86400;
  Trace dayLongOffset;
  // 24 hours is one more than the highest hour accepted, 23.
  dayLongOffset.Finished.offsetSeconds = 24 * 3600;

  struct Case {
    const char* name;
    const Trace& in;
    const char* error;
  };
  const Case cases[] = {
      {"NaN in a nested list", nanDeep, "json: unsupported value: NaN"},
      {"-Inf in an omit-empty member", infOmittable, "json: unsupported value: -Inf"},
      {"year before 0", negativeYear,
       "json: error calling MarshalJSON for type time.Time: Time.MarshalJSON: "
       "year outside of range [0,9999]"},
      {"offset of a day", dayLongOffset,
       "json: error calling MarshalJSON for type time.Time: Time.MarshalJSON: "
       "timezone hour outside of range [0,23]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (Style style : {Style::kCompact, Style::kIndented}) {
      auto [text, err] = Encode(c.in, style);
      EXPECT_EQ(err.message(), c.error);
      // The writer has already produced the start of the object when it meets the bad value;
      // Encode clears that, so no partial text is returned.
      EXPECT_EQ(text, "");
    }
  }
  // A bare number fails in the same way as one inside a record, and positive infinity is reported
  // with its sign.
  EXPECT_EQ(Encode(inf).error.message(), "json: unsupported value: +Inf");
  EXPECT_EQ(Encode(std::numeric_limits<float>::quiet_NaN()).error.message(),
            "json: unsupported value: NaN");
}

}  // namespace
}  // namespace kavrilo::json
