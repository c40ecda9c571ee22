#pragma once

#include <vector>

#include "apphealth/endpoint_result.h"
#include "base/error.h"
#include "base/time.h"
#include "config/targets.h"
#include "json/fields.h"

namespace kavrilo::apphealth {

// Asks every endpoint once, all at the same time (one thread per endpoint,
// each request bounded by `timeout`), and returns one result per endpoint in
// the order the answers completed. Network failures and time-outs are "DOWN"
// results, not errors. Errors, with no results at all: an empty list
// ("nenhum endpoint configurado para o teste AppHealth"), or the first
// TECHNICAL_ERROR of an endpoint whose URL cannot make a request (the other
// endpoints are still asked). Blocks until the slowest endpoint has ended.
base::Outcome<json::List<EndpointResult>> CheckEndpoints(
    const std::vector<config::EndpointConfig>& endpoints, base::Duration timeout);

}  // namespace kavrilo::apphealth
