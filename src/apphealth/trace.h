#pragma once

#include <string>

#include "apphealth/trace_result.h"
#include "base/error.h"
#include "base/time.h"

namespace kavrilo::apphealth {

// One GET of `url` with its timing breakdown, taken from the transfer's own
// phase timers. Every request goes out on a fresh connection, never through a
// proxy, and a redirect answer is the result rather than followed. `timeout`
// bounds the whole exchange, body included; the body is read to its end and
// discarded, and a failure while reading it does not fail the trace.
// A non-empty sessionID is sent as X-Test-Session-ID, a non-empty token as
// "Authorization: Bearer <token>"; no other header is set.
// Failure (all durations 0): "TECHNICAL_ERROR: falha ao criar request para
// <url>: ..." when no request can be built for the URL, otherwise the HTTP
// client's error (method, quoted URL, cause). Safe to call from any thread.
base::Outcome<TraceResult> RunTrace(const std::string& url, base::Duration timeout,
                                    const std::string& sessionID, const std::string& token);

}  // namespace kavrilo::apphealth
