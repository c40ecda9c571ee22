/*
 * Converts instants to calendar text and back, and to and from the system clock. Formatting starts
 * in localFields, which shifts the instant by its zone offset and splits it with floorDiv and
 * civilFromDays; the append helpers then write the parts into one string. Parsing runs the other
 * way: RFC3339Parser consumes the text from left to right, and daysFromCivil turns the date into
 * seconds from year 1. Instants count from year 1 while the system clock counts from 1970, so
 * conversions between them add or subtract kSecondsYear1ToUnix, and saturatedSpan clamps spans too
 * long for 64-bit nanoseconds.
 */
#include "base/time.h"

#include "base/log_time.h"
#include "platform/core/local_zone.h"

namespace kavrilo::base {
namespace {

constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kNanosPerSecond = 1'000'000'000;
// 0001-01-01 to 1970-01-01 in the proleptic Gregorian calendar.
constexpr int64_t kDaysYear1ToUnix = 719162;
// 719162 * 86400 = 62135596800.
constexpr int64_t kSecondsYear1ToUnix = kDaysYear1ToUnix * kSecondsPerDay;

// Only quoted in error messages; the parser never reads it. The elements passed to cannotParse are
// pieces of this string, so the two must stay in step.
constexpr const char* kLayoutRFC3339 = "2006-01-02T15:04:05Z07:00";
// Indexed by Fields::weekday, so Sunday must stay first.
constexpr const char* kDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Division rounding towards minus infinity, where C++ rounds towards zero. With -1 and 86400 the
// plain quotient is 0 with remainder -1; the signs differ, so the result is -1. The remainder a -
// q * b is then never negative for a positive b, which is what keeps times before an epoch in the
// right day. `b` must not be zero.
int64_t floorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Century years are leap only when divisible by 400: 2000 is, 1900 is not.
bool isLeap(int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// `month` is used as an index and must be 1..12; the parser checks it before calling.
int daysIn(int month, int64_t year) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeap(year) ? 29 : kDays[month - 1];
}

struct Civil {
  int64_t year;
  int month;
  int day;
};

// Days since 1970-01-01 to a civil date and back (H. Hinnant's algorithms),
// valid over the whole int64 day range without consulting the C library, whose
// time_t conversions are not reliable for year 1.
Civil civilFromDays(int64_t z) {
  // Day 0 becomes 0000-03-01. With years starting in March the leap day comes last, so it never
  // shifts the months before it. For 1970-01-01, z goes from 0 to 719468.
  z += 719468;
  // The calendar repeats every 400 years, or 146097 days. For 719468 the era is 4 and the day
  // within it 135080.
  const int64_t era = floorDiv(z, 146097);
  const int64_t doe = z - era * 146097;
  // The year within the era, 0..399. The divisions take out the leap days that would push a plain
  // division by 365 too far: (135080 - 92 + 3 - 0) / 365 = 369. The last term matters only on the
  // final day of the era, which would otherwise fall into year 400.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months counted from March = 0. Five months from March span 153 days, and the integer formula
  // reproduces the 31/30 pattern without a table. Day 306 gives mp = 10, which is January, and day
  // 1.
  const int64_t mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February close the March-based year, so they belong to the next civil year: 369 +
  // 1600 + 1 = 1970.
  return {yoe + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

int64_t daysFromCivil(int64_t year, int month, int day) {
  // The inverse of the steps above, again with years starting in March. 1970-01-01 becomes year
  // 1969, era 4, year of era 369, day of year 306, day of era 135080, and so 584388 + 135080 -
  // 719468 = 0.
  year -= month <= 2 ? 1 : 0;
  const int64_t era = floorDiv(year, 400);
  const int64_t yoe = year - era * 400;
  const int64_t doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

struct Fields {
  Civil date;
  int hour;
  int minute;
  int second;
  int weekday;  // 0 = Sunday
};

// The wall clock reading of `t` in its own zone.
Fields localFields(const Time& t) {
  // Adding the offset first lets the rest work as if the zone were UTC. 12:30:00Z with an offset
  // of -10800 reads as 09:30:00, and the date moves too when the shift crosses midnight.
  const int64_t local = t.secondsSinceYear1 + t.offsetSeconds;
  const int64_t days = floorDiv(local, kSecondsPerDay);
  // Always 0..86399 because the day was rounded down, so hour, minute and second cannot be
  // negative.
  const int64_t secondOfDay = local - days * kSecondsPerDay;
  const int64_t unixDays = days - kDaysYear1ToUnix;
  Fields f;
  f.date = civilFromDays(unixDays);
  f.hour = static_cast<int>(secondOfDay / 3600);
  f.minute = static_cast<int>(secondOfDay / 60 % 60);
  f.second = static_cast<int>(secondOfDay % 60);
  // 1970-01-01 was a Thursday.
  f.weekday = static_cast<int>(unixDays + 4 - floorDiv(unixDays + 4, 7) * 7);
  return f;
}

// Zero-padded to `width` digits, with a leading '-' for negative values (the
// way years before year 1 are written).
void appendInt(std::string& out, int64_t value, int width) {
  uint64_t u = static_cast<uint64_t>(value);
  if (value < 0) {
    out += '-';
    // Negating in unsigned arithmetic also works for the smallest int64, whose magnitude does not
    // fit in a signed value.
    u = 0 - u;
  }
  // Twenty digits hold the largest uint64. They are produced last digit first and copied out in
  // reverse.
  char digits[20];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  // The sign is not counted in `width`: -5 with width 4 becomes "-0005".
  for (int i = n; i < width; ++i) out += '0';
  while (n > 0) out += digits[--n];
}

// yyyy-mm-dd, with `separator` between the parts.
void appendDate(std::string& out, const Fields& f, char separator) {
  appendInt(out, f.date.year, 4);
  out += separator;
  appendInt(out, f.date.month, 2);
  out += separator;
  appendInt(out, f.date.day, 2);
}

// hh:mm:ss
void appendClock(std::string& out, const Fields& f) {
  appendInt(out, f.hour, 2);
  out += ':';
  appendInt(out, f.minute, 2);
  out += ':';
  appendInt(out, f.second, 2);
}

// Sign, hours and minutes of an offset; seconds of the offset are dropped, as
// is the sign when fewer than 60 seconds remain.
void appendOffset(std::string& out, int32_t offsetSeconds, bool colon) {
  int32_t zone = offsetSeconds / 60;
  if (zone < 0) {
    out += '-';
    zone = -zone;
  } else {
    out += '+';
  }
  appendInt(out, zone / 60, 2);
  if (colon) out += ':';
  appendInt(out, zone % 60, 2);
}

// `seconds` and `nanos` may have opposite signs, as when Since subtracts them field by field. On
// overflow the sign of `seconds` decides which limit is returned, since `nanos` amounts to less
// than a second.
Duration saturatedSpan(int64_t seconds, int64_t nanos) {
  int64_t scaled = 0;
  int64_t total = 0;
  if (__builtin_mul_overflow(seconds, kNanosPerSecond, &scaled) ||
      __builtin_add_overflow(scaled, nanos, &total)) {
    return seconds < 0 ? Duration::min() : Duration::max();
  }
  return Duration(total);
}

// Quoting of time texts in parse errors: bytes that are not printable
// ASCII appear as \xNN.
std::string quote(std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  // Unsigned, so that bytes from 0x80 up compare as large values and the shift below yields a hex
  // digit index of 0..15.
  for (unsigned char c : s) {
    if (c >= 0x80 || c < 0x20) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
      continue;
    }
    if (c == '"' || c == '\\') out += '\\';
    out += static_cast<char>(c);
  }
  return out + "\"";
}

// Parses one RFC 3339 text element by element. A failure names the whole text
// and the element of the reference layout that did not match, or the field
// that is out of range, in the wording time parsers have long used for it.
class RFC3339Parser {
 public:
  explicit RFC3339Parser(std::string_view text) : text_(text), rest_(text) {}

  // The order of the checks decides which error is reported when a text has several faults. Month,
  // hour, minute and second ranges are checked as soon as each is read, while the day and the
  // forms peculiar to RFC 3339 wait until the whole text has been consumed.
  Outcome<Time> Parse() {
    int64_t year = 0;
    int month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!fourDigits(year)) return cannotParse("2006");
    if (!literal('-')) return cannotParse("-");
    if (!number(month, true)) return cannotParse("01");
    if (month < 1 || month > 12) return outOfRange("month");
    if (!literal('-')) return cannotParse("-");
    if (!number(day, true)) return cannotParse("02");
    if (!literal('T')) return cannotParse("T");
    const std::string_view hourText = rest_;
    if (!number(hour, false)) return cannotParse("15");
    if (hour > 23) return outOfRange("hour");
    // The hour may have one digit at this point so that the rest of the text is still examined; it
    // is rejected near the end.
    const bool oneDigitHour = rest_.size() + 1 == hourText.size();
    if (!literal(':')) return cannotParse(":");
    if (!number(minute, true)) return cannotParse("04");
    if (minute > 59) return outOfRange("minute");
    if (!literal(':')) return cannotParse(":");
    if (!number(second, true)) return cannotParse("05");
    if (second > 59) return outOfRange("second");

    int32_t nanos = 0;
    bool commaFraction = false;
    // A separator counts as a fraction only when a digit follows. Otherwise it stays in rest_ and
    // is reported as a mismatch of the zone element.
    if (rest_.size() >= 2 && (rest_[0] == '.' || rest_[0] == ',') && isDigit(rest_[1])) {
      commaFraction = rest_[0] == ',';
      nanos = fraction();
    }

    int32_t offset = 0;
    int offsetHours = 0, offsetMinutes = 0;
    const bool utc = !rest_.empty() && rest_[0] == 'Z';
    if (utc) {
      rest_.remove_prefix(1);
    } else {
      // The length test must come first, because the fixed positions below are read without
      // further checks.
      if (rest_.size() < 6 || rest_[3] != ':' || !twoDigits(rest_.substr(1, 2), offsetHours) ||
          !twoDigits(rest_.substr(4, 2), offsetMinutes)) {
        return cannotParse("Z07:00");
      }
      // 24 hours and 60 minutes pass here and are refused further down with a different message;
      // larger values stop at once.
      if (offsetHours > 24) return outOfRange("time zone offset hour");
      if (offsetMinutes > 60) return outOfRange("time zone offset minute");
      if (rest_[0] != '+' && rest_[0] != '-') return cannotParse("Z07:00");
      // "-03:00" gives (3 * 60 + 0) * 60 * -1 = -10800.
      offset = (offsetHours * 60 + offsetMinutes) * 60 * (rest_[0] == '-' ? -1 : 1);
      rest_.remove_prefix(6);
    }
    if (!rest_.empty()) return failure(": extra text: " + quote(rest_));
    // Needs month and year, and relies on the month having been checked above. 2025-02-29 fails
    // because daysIn returns 28.
    if (day < 1 || day > daysIn(month, year)) return outOfRange("day");

    // Forms a general time layout takes but RFC 3339 does not.
    if (oneDigitHour) return notAs(hourText.substr(0, 1), "15");
    if (commaFraction) return notAs(",", ".");
    if (offsetHours > 23 || offsetMinutes > 59) return failure(": timezone offset out of range");

    Time t;
    // The text holds local time, so subtracting the offset gives UTC: 09:30 at -03:00 is 12:30Z.
    t.secondsSinceYear1 = (daysFromCivil(year, month, day) + kDaysYear1ToUnix) * kSecondsPerDay +
                          hour * 3600 + minute * 60 + second - offset;
    t.nanos = nanos;
    t.offsetSeconds = offset;
    if (utc) {
      t.zoneName = "UTC";
    } else {
      // The local zone is looked up for the parsed instant, not for now, since a zone's offset can
      // change over the year.
      platform::LocalZone local = platform::LocalZoneAt(t.secondsSinceYear1 - kSecondsYear1ToUnix);
      if (local.offsetSeconds == offset) t.zoneName = std::move(local.name);
    }
    return {std::move(t), Error()};
  }

 private:
  static bool isDigit(char c) { return c >= '0' && c <= '9'; }

  // `s` must hold at least two characters. `value` is left alone on failure.
  static bool twoDigits(std::string_view s, int& value) {
    if (!isDigit(s[0]) || !isDigit(s[1])) return false;
    value = (s[0] - '0') * 10 + (s[1] - '0');
    return true;
  }

  bool fourDigits(int64_t& value) {
    if (rest_.size() < 4) return false;
    value = 0;
    for (int i = 0; i < 4; ++i) {
      if (!isDigit(rest_[i])) return false;
      value = value * 10 + (rest_[i] - '0');
    }
    rest_.remove_prefix(4);
    return true;
  }

  // One or two digits; `fixed` requires two.
  bool number(int& value, bool fixed) {
    if (rest_.empty() || !isDigit(rest_[0])) return false;
    if (rest_.size() < 2 || !isDigit(rest_[1])) {
      if (fixed) return false;
      value = rest_[0] - '0';
      rest_.remove_prefix(1);
      return true;
    }
    twoDigits(rest_, value);
    rest_.remove_prefix(2);
    return true;
  }

  bool literal(char c) {
    if (rest_.empty() || rest_[0] != c) return false;
    rest_.remove_prefix(1);
    return true;
  }

  // The separator and its digits; digits past nanoseconds are dropped.
  int32_t fraction() {
    // Starts past the separator. Only nine digits are accumulated, which keeps the value below
    // 10^9 and inside int32, while the loop still steps over the rest.
    size_t n = 1;
    int32_t value = 0;
    int digits = 0;
    for (; n < rest_.size() && isDigit(rest_[n]); ++n) {
      if (digits < 9) {
        value = value * 10 + (rest_[n] - '0');
        ++digits;
      }
    }
    // Scales short fractions to nanoseconds: ".5" reads as 5 and is multiplied by ten eight times,
    // giving 500000000.
    for (; digits < 9; ++digits) value *= 10;
    rest_.remove_prefix(n);
    return value;
  }

  Outcome<Time> notAs(std::string_view valueElem, std::string_view layoutElem) {
    return failure(" as " + quote(kLayoutRFC3339) + ": cannot parse " + quote(valueElem) + " as " +
                   quote(layoutElem));
  }
  Outcome<Time> cannotParse(std::string_view layoutElem) { return notAs(rest_, layoutElem); }
  Outcome<Time> outOfRange(std::string_view what) {
    return failure(": " + std::string(what) + " out of range");
  }
  Outcome<Time> failure(const std::string& message) {
    return {Time(), Error("parsing time " + quote(text_) + message)};
  }

  // The whole text, kept for error messages, and the part not yet consumed. Both are views, so the
  // caller's text must outlive the parser.
  std::string_view text_;
  std::string_view rest_;
};

}  // namespace

std::chrono::system_clock::time_point Time::ToSystem() const {
  using Clock = std::chrono::system_clock;
  const Duration sinceUnix = saturatedSpan(secondsSinceYear1 - kSecondsYear1ToUnix, nanos);
  // The saturated values are mapped by hand because a system clock with ticks coarser than a
  // nanosecond has different limits, which the cast below would not reach.
  if (sinceUnix == Duration::min()) return Clock::time_point::min();
  if (sinceUnix == Duration::max()) return Clock::time_point::max();
  return Clock::time_point(std::chrono::duration_cast<Clock::duration>(sinceUnix));
}

Time Time::FromSystem(std::chrono::system_clock::time_point tp, int32_t offsetSeconds,
                      std::string zoneName) {
  const int64_t sinceUnix = std::chrono::duration_cast<Duration>(tp.time_since_epoch()).count();
  // Rounding down keeps nanos in 0..999'999'999 before 1970: -1500 ns becomes second -1 and
  // 999998500 ns.
  const int64_t seconds = floorDiv(sinceUnix, kNanosPerSecond);
  Time t;
  t.secondsSinceYear1 = seconds + kSecondsYear1ToUnix;
  t.nanos = static_cast<int32_t>(sinceUnix - seconds * kNanosPerSecond);
  t.offsetSeconds = offsetSeconds;
  t.zoneName = std::move(zoneName);
  return t;
}

Time Now() {
  // One clock reading serves both the zone lookup and the result, so the offset is the one in
  // force at the returned instant.
  const auto now = std::chrono::system_clock::now();
  const int64_t unixSeconds = floorDiv(
      std::chrono::duration_cast<Duration>(now.time_since_epoch()).count(), kNanosPerSecond);
  platform::LocalZone zone = platform::LocalZoneAt(unixSeconds);
  return Time::FromSystem(now, zone.offsetSeconds, std::move(zone.name));
}

Duration Since(const Time& since) {
  const Time now = Time::FromSystem(std::chrono::system_clock::now(), 0, "");
  // The nanosecond difference may be negative: from 9 s 200 ns to 10 s 100 ns is 1 s minus 100 ns.
  return saturatedSpan(now.secondsSinceYear1 - since.secondsSinceYear1, now.nanos - since.nanos);
}

void AppendRFC3339(std::string& out, const Time& t) {
  const Fields f = localFields(t);
  appendDate(out, f, '-');
  out += 'T';
  appendClock(out, f);
  // The test for zero also guarantees that the trimming loop meets a non-zero digit and stops. 100
  // ns fills the buffer with "000000100", which is cut to "0000001".
  if (t.nanos != 0) {
    char digits[9];
    int32_t n = t.nanos;
    for (int i = 8; i >= 0; --i, n /= 10) digits[i] = static_cast<char>('0' + n % 10);
    int len = 9;
    while (digits[len - 1] == '0') --len;
    out += '.';
    out.append(digits, len);
  }
  if (t.offsetSeconds == 0) {
    out += 'Z';
  } else {
    appendOffset(out, t.offsetSeconds, true);
  }
}

std::string FormatRFC3339(const Time& t) {
  std::string out;
  // 19 characters of date and time, 10 of fraction and 6 of offset.
  out.reserve(35);
  AppendRFC3339(out, t);
  return out;
}

std::string FormatRFC1123(const Time& t) {
  const Fields f = localFields(t);
  std::string out;
  out.reserve(32);
  out += kDayNames[f.weekday];
  out += ", ";
  appendInt(out, f.date.day, 2);
  out += ' ';
  // Months run from 1, the table from 0.
  out += kMonthNames[f.date.month - 1];
  out += ' ';
  appendInt(out, f.date.year, 4);
  out += ' ';
  appendClock(out, f);
  out += ' ';
  if (!t.zoneName.empty()) {
    out += t.zoneName;
  } else if (t.offsetSeconds == 0) {
    // The unset time and times built from the system clock without a zone are
    // in UTC, which has a name.
    out += "UTC";
  } else {
    appendOffset(out, t.offsetSeconds, false);
  }
  return out;
}

std::string FormatClock(const Time& t) {
  std::string out;
  out.reserve(8);
  appendClock(out, localFields(t));
  return out;
}

std::string FormatLogTime(const Time& t) {
  const Fields f = localFields(t);
  std::string out;
  out.reserve(19);
  appendDate(out, f, '/');
  out += ' ';
  appendClock(out, f);
  return out;
}

Outcome<Time> ParseRFC3339(std::string_view text) { return RFC3339Parser(text).Parse(); }

}  // namespace kavrilo::base
