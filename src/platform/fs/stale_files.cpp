/*
 * Sweeps one directory without descending into it, unlinking entries whose name the caller's
 * predicate accepts and whose modification time precedes a wall-clock reading taken once at load.
 */
#include "platform/fs/stale_files.h"

#include <unistd.h>

#include <ctime>
#include <string>

#include "platform/fs/entry_status.h"

namespace kavrilo::platform {

namespace {

std::timespec realtimeNow() {
  std::timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

// Taken as the program loads.
const std::timespec processStarted = realtimeNow();

bool before(const std::timespec& a, const std::timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec < b.tv_sec : a.tv_nsec < b.tv_nsec;
}

}  // namespace

void RemoveStaleFiles(const std::filesystem::path& directory,
                      const std::function<bool(std::string_view name)>& isOurs) {
  std::error_code ec;
  // A failed open sets ec, so the loop never starts; a failed increment ends the sweep the same
  // way.
  std::filesystem::directory_iterator it(directory, ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!isOurs(name)) continue;
    auto [entry, err] = StatEntry(it->path());
    if (err || entry.isDirectory) continue;
    // The comparison is strict: an entry stamped exactly at processStarted stays.
    if (before(entry.modified, processStarted)) ::unlink(it->path().c_str());
  }
}

}  // namespace kavrilo::platform
