#pragma once

#include <cstdint>
#include <string>

namespace kavrilo::platform {

// The machine's local zone at one instant.
struct LocalZone {
  int32_t offsetSeconds = 0;  // east of UTC
  std::string name;           // abbreviation such as "-03" or "UTC"; may be empty
};

// The local zone in force at `unixSeconds` (seconds since 1970 UTC), as the
// TZ variable or the system's zone file set it; a zero offset and no name
// when the C library cannot convert the instant. Safe from any thread.
LocalZone LocalZoneAt(int64_t unixSeconds);

}  // namespace kavrilo::platform
