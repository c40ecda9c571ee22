#pragma once

#include <string>

namespace kavrilo::diagnostics {

// The quick check of whether the state network's velocimetro answers: one HEAD
// with a 3 s overall time-out and, if that fails below HTTP, one GET with the
// same client. Any HTTP answer counts, whatever its status.
bool QuickReachabilityCheck(const std::string& url);

}  // namespace kavrilo::diagnostics
