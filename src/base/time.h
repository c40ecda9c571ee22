#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace kavrilo::base {

using Duration = std::chrono::nanoseconds;

// A point in time with the zone it was observed in, so that a report read back
// from disk prints exactly the offset it was written with.
//
// The zero value is the unset time, 0001-01-01T00:00:00Z: seconds are counted
// from that instant rather than from 1970 so that a default-constructed record
// holds it without any initialisation.
struct Time {
  int64_t secondsSinceYear1 = 0;  // UTC seconds since 0001-01-01T00:00:00Z
  int32_t nanos = 0;              // 0..999'999'999
  int32_t offsetSeconds = 0;      // east of UTC
  std::string zoneName;           // abbreviation such as "-03" or "UTC"; may be empty

  bool IsZero() const { return secondsSinceYear1 == 0 && nanos == 0; }

  // The same instant as a system clock value (UTC). The system clock counts
  // 64-bit nanoseconds from 1970, so instants outside about 1678..2262 (the
  // unset time among them) come back clamped to its minimum or maximum.
  std::chrono::system_clock::time_point ToSystem() const;
  // The instant `tp` as seen in a zone `offsetSeconds` east of UTC.
  static Time FromSystem(std::chrono::system_clock::time_point tp, int32_t offsetSeconds,
                         std::string zoneName);

  friend bool operator==(const Time&, const Time&) = default;
};

// The current time in the machine's local zone.
Time Now();

// Wall time elapsed from `since` until now, saturated at the limits of
// Duration (so the unset time gives the largest Duration). Monotonic where it
// matters is the caller's job: use std::chrono::steady_clock for spans.
Duration Since(const Time& since);

// 2006-01-02T15:04:05.999999999Z07:00: fraction only when non-zero, trailing
// zeros dropped; "Z" for a zero offset, otherwise the offset's hours and
// minutes (seconds of an offset are not shown). Years outside 0..9999 are
// written with as many digits as they need and a leading '-' when negative.
std::string FormatRFC3339(const Time& t);
// The same text appended to `out`, for writers that build one buffer.
void AppendRFC3339(std::string& out, const Time& t);

// Mon, 02 Jan 2006 15:04:05 MST: the zone abbreviation; "UTC" for a zero
// offset without a name; otherwise the numeric offset, as in -0300.
std::string FormatRFC1123(const Time& t);

// 15:04:05: the wall clock reading of `t` in its own zone, 24-hour clock.
std::string FormatClock(const Time& t);

// Parses the RFC 3339 form written by FormatRFC3339: a four-digit year, a
// fraction of any length (digits past the ninth are dropped), "Z" or a ±hh:mm
// offset. The zone name is "UTC" for "Z"; for an offset it is the local zone's
// abbreviation when the local zone has that offset at that instant (a report
// read back on the machine that wrote it prints as it did), otherwise empty.
// Failure: an error naming the text, e.g.
//   parsing time "2025-13-01T00:00:00Z": month out of range
Outcome<Time> ParseRFC3339(std::string_view text);

}  // namespace kavrilo::base
