#include "platform/core/local_zone.h"

#include <time.h>

#include <mutex>

namespace kavrilo::platform {

LocalZone LocalZoneAt(int64_t unixSeconds) {
  // tm_zone points into the C library's zone tables, which localtime_r may
  // extend on another thread under a lock of its own that the thread sanitizer
  // cannot see; reading the name under one lock of ours keeps both sides
  // ordered. Never destroyed: threads still logging while the process exits
  // read the zone for their lines' time.
  static auto* zoneMutex = new std::mutex;
  const std::lock_guard lock(*zoneMutex);
  const time_t when = static_cast<time_t>(unixSeconds);
  tm parts{};
  if (localtime_r(&when, &parts) == nullptr) return {};
  return {static_cast<int32_t>(parts.tm_gmtoff), parts.tm_zone ? parts.tm_zone : ""};
}

}  // namespace kavrilo::platform
