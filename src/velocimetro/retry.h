#pragma once

#include <cstdint>
#include <functional>

#include "base/error.h"
#include "base/time.h"
#include "platform/http/bulk_transfer.h"
#include "velocimetro/progress_update.h"

namespace kavrilo::velocimetro {

// How long doWithRetry waits for a busy server.
struct RetryPolicy {
  // The wait before the second attempt; it doubles for each further one.
  base::Duration firstWait = std::chrono::milliseconds(500);
  // A whole number drawn uniformly from [0, bound), bound > 0. Empty draws
  // from a pseudo-random generator seeded by the system.
  std::function<int64_t(int64_t bound)> drawBelow;
};

// Sends `request`, and again after a wait while the server answers 429 (at
// most four attempts). After attempt k (0, 1, 2) it waits firstWait × 2^k plus
// a random extra below a quarter of that, announcing the wait on `progress`
// (phase "upload" for a POST, "download" otherwise; may be null) and in the
// log. Returns the first answer that is not 429, the transport failure as it
// is, the bare "request deadline exceeded" when the request's deadline passes
// during a wait, or "servidor continua ocupado após 4 tentativas (HTTP 429)".
base::Outcome<platform::BulkResponse> doWithRetry(const platform::BulkClient& client,
                                                  const platform::BulkRequest& request,
                                                  ProgressQueue* progress,
                                                  const RetryPolicy& policy = {});

}  // namespace kavrilo::velocimetro
