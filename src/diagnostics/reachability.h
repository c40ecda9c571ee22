#pragma once

#include <string>

#include "base/time.h"

namespace kavrilo::diagnostics {

// The quick check of whether the state network's velocimetro answers: one HEAD
// with a 3 s overall time-out and, if that gets no answer, one GET with the
// same client. Any HTTP answer counts, whatever its status; no body is read,
// so an answer whose body is slow still counts at once.
bool QuickReachabilityCheck(const std::string& url);

// The same check with another overall time-out.
bool reachabilityCheckWithin(const std::string& url, base::Duration timeout);

}  // namespace kavrilo::diagnostics
