#pragma once

#include <string>

#include "base/error.h"
#include "base/time.h"
#include "deephealth/result.h"
#include "deephealth/run.h"

namespace kavrilo::deephealth {

// The per-request time-out of an endpoint whose Timeout is 0.
inline constexpr base::Duration kDefaultTimeout = std::chrono::seconds(10);

// All hits of one endpoint on a client of its own: a warm-up whose outcome is
// dropped, then `hitCount` hits with `delay` between them (none after the
// warm-up or the last hit). A URL that cannot make a request gives the
// TECHNICAL_ERROR and no hits. The result's URL, like every text made here,
// shows `url` without its user name and password.
base::Outcome<Result> runEndpointLoop(const std::string& url, const std::string& expected,
                                      base::Duration timeout, int hitCount, base::Duration delay,
                                      const Pause& pause);

}  // namespace kavrilo::deephealth
