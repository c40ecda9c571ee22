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

  // The same instant as a system clock value (UTC).
  std::chrono::system_clock::time_point ToSystem() const;
  static Time FromSystem(std::chrono::system_clock::time_point tp, int32_t offsetSeconds,
                         std::string zoneName);

  friend bool operator==(const Time&, const Time&) = default;
};

// The current time in the machine's local zone.
Time Now();

// Wall time elapsed from `since` until now (monotonic where it matters is the
// caller's job: use std::chrono::steady_clock for measuring spans).
Duration Since(const Time& since);

// 2006-01-02T15:04:05.999999999Z07:00: fraction only when non-zero, trailing
// zeros dropped; "Z" for a zero offset.
std::string FormatRFC3339(const Time& t);

// Mon, 02 Jan 2006 15:04:05 MST (the zone abbreviation; the numeric offset when
// the time has no zone name).
std::string FormatRFC1123(const Time& t);

// Parses the RFC 3339 form written by FormatRFC3339 (any fraction up to nine
// digits, "Z" or a ±hh:mm offset). The zone name of a parsed time is empty
// unless the offset is zero ("UTC").
Outcome<Time> ParseRFC3339(std::string_view text);

}  // namespace kavrilo::base
