#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/error.h"
#include "base/time.h"

namespace kavrilo::platform::speedtest {

struct BulkOptions {
  int connections = 4;
  base::Duration duration{};  // the phase ends this long after its start
  std::string userAgent;
  // Told the phase's rate so far (Mbit/s), about twice a second, on the
  // phase's thread; for display only. May be empty.
  std::function<void(double mbps)> onSpeed;
};

struct BulkCount {
  std::uint64_t bytes = 0;
  base::Duration elapsed{};  // from the phase's first data (its start, without any) to its end
  base::Error firstError;    // the first transfer that failed, if any did
};

// Downloads random{N}x{N}.jpg from the directory URL (ending in '/') over
// several connections at once, each walking up the image sizes and staying on
// the largest, until the duration is over. A connection whose transfer fails
// drops out; the phase ends early once all have. Bytes are counted as they
// arrive, so transfers cut off at the end count too.
BulkCount DownloadFor(const std::string& directoryURL, const BulkOptions& options);

// POSTs bodies with a Content-Length (and no 100-continue handshake) to the
// upload URL over several connections at once, growing from half a megabyte
// to 7 MB, until the duration is over. Counts the bytes that went out,
// including those of bodies cut off at the end.
BulkCount UploadFor(const std::string& uploadURL, const BulkOptions& options);

}  // namespace kavrilo::platform::speedtest
