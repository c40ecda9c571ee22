#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/time.h"
#include "deephealth/config.h"
#include "deephealth/result.h"
#include "json/fields.h"

namespace kavrilo::deephealth {

// Waits between two hits of one endpoint; std::this_thread::sleep_for in the
// product, a recorder in tests. Called from the worker threads.
using Pause = std::function<void(base::Duration)>;

// The deep inspection: every endpoint gets one unrecorded warm-up request and
// then `hitCount` counted ones in a row, `interHitDelayMs` apart, on a client
// of its own (keep-alive, redirects followed, the environment's proxy, the
// endpoint's Timeout or 10 s per request). A pool of `numWorkers` threads
// takes the endpoints in list order; results come back in completion order.
// Settings are normalised first: hitCount <= 0 is 30, numWorkers <= 0 is 5,
// a delay <= 0 is 1 µs. Network failures, bad statuses and body mismatches
// are recorded in the hits. Errors, with no results at all: an empty list
// ("nenhum endpoint configurado para o teste DeepHealth"), or the first
// "TECHNICAL_ERROR: URL inválida no DeepHealth ..." of an endpoint whose URL
// cannot make a request (the other endpoints are inspected all the same).
// Blocks until every worker has ended. `onProgress`, when given, is told
// "aplicação <n>/<total>" from the workers as each endpoint is finished.
base::Outcome<json::List<Result>> Run(
    const std::vector<Config>& endpoints, int hitCount, int numWorkers, int interHitDelayMs,
    const Pause& pause, const std::function<void(const std::string&)>& onProgress = {});

// The same, pausing with the real clock.
base::Outcome<json::List<Result>> Run(
    const std::vector<Config>& endpoints, int hitCount, int numWorkers, int interHitDelayMs,
    const std::function<void(const std::string&)>& onProgress = {});

}  // namespace kavrilo::deephealth
